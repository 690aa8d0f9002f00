/*
 * Splits a type text into base name, generic argument, array count and pointer mark, and prints
 * the parts back with fixed spacing. The parser calls itself on the text between the angle
 * brackets, so nested arguments become a chain of types, which printing follows in the same way.
 */
#include "tessel/entity/field/field_type.h"

#include <charconv>

namespace tessel::entity {
namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_component_name(std::string_view s) {
  return s == "CBodyComponent" || s == "CLightComponent" || s == "CRenderComponent" || s == "CPlayerLocalData" ||
         s == "CPhysicsComponent";
}

// Signed 32-bit decimal with optional sign and nothing else; 0 otherwise.
int32_t parse_count(std::string_view t) {
  if (t == "MAX_ITEM_STOCKS") return 8;
  if (t == "MAX_ABILITY_DRAFT_ABILITIES") return 48;
  if (t == "DOTA_ABILITY_DRAFT_HEROES_PER_GAME") return 10;
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Stopping here keeps the next multiplication far from int64 overflow. 2147483648 itself may
    // pass, because with a minus sign it is the smallest int32; without one the range check below
    // turns it into 0.
    if (v > 2147483648LL) return 0;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

FieldType FieldType::parse(std::string_view s) {
  FieldType t;
  size_t n = s.size();
  size_t end = n;
  // The star counts only as the very last character, before any trimming.
  if (n > 0 && s.back() == '*') {
    end = n - 1;
    t.pointer = true;
  } else if (is_component_name(s)) {
    t.pointer = true;
  }
  size_t open = s.find('[');
  if (open != std::string_view::npos) {
    size_t close = s.find(']');
    if (close != std::string_view::npos && close >= open) {
      t.count = parse_count(s.substr(open + 1, close - open - 1));
    }
    end = open;
  }
  size_t lt = s.find('<');
  if (lt != std::string_view::npos) {
    // Searching from the end pairs the outer brackets: "A< B< C > >" hands "B< C >" to the inner
    // call.
    size_t gt = s.rfind('>');
    if (gt != std::string_view::npos && gt > lt) {
      t.generic = std::make_shared<const FieldType>(parse(trim(s.substr(lt + 1, gt - lt - 1))));
    }
    end = lt;
  }
  if (end > n) end = n;
  std::string_view base = trim(s.substr(0, end));
  // The count must be known by now: "char" becomes "uint8", while "char[64]" keeps "char".
  t.base = (base == "char" && t.count == 0) ? std::string("uint8") : std::string(base);
  return t;
}

std::string FieldType::display() const {
  std::string out = base;
  if (generic) {
    out += "< ";
    out += generic->display();
    out += " >";
  }
  if (pointer) out += '*';
  if (count > 0) {
    out += '[';
    out += std::to_string(count);
    out += ']';
  }
  return out;
}

}  // namespace tessel::entity
