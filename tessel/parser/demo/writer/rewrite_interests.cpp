/*
 * Converts interest sets to and from text by means of one table that pairs names with bits.
 * Listing and printing walk the table in its order, and printing adds leftover bits as a single
 * hex number. Parsing accepts names and hex parts in whatever order and merges them, so printed
 * text reads back as the same set.
 */
#include "tessel/parser/demo/writer/rewrite_interests.h"

#include <charconv>
#include <cstdio>

namespace tessel::parser::demo::writer {
namespace {

struct NamedBit {
  const char* name;
  uint32_t value;
};

constexpr NamedBit kNamedBits[] = {
    {"DEMO_MESSAGE", 0x1},
    {"PACKET_MESSAGE", 0x2},
    {"PACKET_MESSAGES", 0x4},
    {"DEMO_STRING_TABLES", 0x8},
    {"STRING_TABLE_ENTRIES", 0x10},
    {"SVC_CREATE_STRING_TABLE", 0x20},
    {"SVC_UPDATE_STRING_TABLE", 0x40},
    {"ENTITY_FIELDS", 0x80},
    {"PACKET_ENTITIES_POST_STATE", 0x100},
};
// The OR of the table's values. A new named bit must be added here too, or display() would print
// it both by name and in the hex part.
constexpr uint32_t kNamedMask = 0x1FF;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::pair<const char*, uint32_t>> RewriteInterests::iter_names() const {
  std::vector<std::pair<const char*, uint32_t>> out;
  for (const NamedBit& bit : kNamedBits) {
    if ((bits_ & bit.value) != 0) out.emplace_back(bit.name, bit.value);
  }
  return out;
}

std::string RewriteInterests::display() const {
  std::string out;
  for (const NamedBit& bit : kNamedBits) {
    if ((bits_ & bit.value) == 0) continue;
    if (!out.empty()) out += " | ";
    out += bit.name;
  }
  if (const uint32_t rest = bits_ & ~kNamedMask; rest != 0) {
    if (!out.empty()) out += " | ";
    // Eight hex digits, the prefix and the terminator need 11 bytes at most.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", rest);
    out += hex;
  }
  return out;
}

std::string RewriteInterests::debug() const { return bits_ == 0 ? std::string("0x0") : display(); }

std::optional<RewriteInterests> RewriteInterests::parse(std::string_view text) {
  uint32_t bits = 0;
  // Blank text is accepted only as a whole; an empty part beside a bar, as in "DEMO_MESSAGE |",
  // matches no name and fails.
  if (trim(text).empty()) return RewriteInterests();
  while (true) {
    const size_t bar = text.find('|');
    const std::string_view part = trim(text.substr(0, bar));
    if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      uint32_t value = 0;
      const char* first = part.data() + 2;
      const char* last = part.data() + part.size();
      const auto [ptr, ec] = std::from_chars(first, last, value, 16);
      // Rejects values over 32 bits through ec, and trailing characters, as in "0x1G", through
      // ptr.
      if (ec != std::errc() || ptr != last) return std::nullopt;
      bits |= value;
    } else {
      bool found = false;
      for (const NamedBit& bit : kNamedBits) {
        if (part == bit.name) {
          bits |= bit.value;
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return RewriteInterests(bits);
}

}  // namespace tessel::parser::demo::writer
