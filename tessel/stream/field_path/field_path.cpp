/*
 * Builds paths from component lists and prints them as decimal numbers joined by '/'.
 */
#include "tessel/stream/field_path/field_path.h"

#include <charconv>

namespace tessel::stream {

FieldPath FieldPath::of(std::initializer_list<uint16_t> parts) {
  FieldPath path;
  // Replaces the default 65535 in slot 0, so an empty list gives the path "0" and not the start
  // path.
  path.components = {0, 0, 0, 0, 0, 0, 0};
  size_t i = 0;
  for (uint16_t c : parts) {
    if (i == kMaxComponents) break;
    path.components[i++] = c;
  }
  path.last = static_cast<uint8_t>(i == 0 ? 0 : i - 1);
  return path;
}

void FieldPath::append_display(std::string& out) const {
  char buf[8];
  // Limits the loop to the array even if `last` was set above 6.
  const size_t n = size() > kMaxComponents ? kMaxComponents : size();
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) out.push_back('/');
    const auto res = std::to_chars(buf, buf + sizeof buf, components[i]);
    out.append(buf, res.ptr);
  }
}

std::string FieldPath::display() const {
  std::string out;
  append_display(out);
  return out;
}

}  // namespace tessel::stream
