// EventRow and EventField: one output event of the second pass (a game event, a chat line, a
// row derived from entity state) with its named values in insertion order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// One named value of a row; a field without value reaches the interpreter as None.
struct EventField {
  std::string name;
  std::optional<Variant> value;

  EventField() = default;
  EventField(std::string n, std::optional<Variant> v) : name(std::move(n)), value(std::move(v)) {}
  friend bool operator==(const EventField&, const EventField&) = default;
};

using EventFields = std::vector<EventField>;

struct EventRow {
  std::string name;
  EventFields fields;  // fields are appended at the end
  int32_t tick = 0;    // tick of the demo frame in which the row was made
  friend bool operator==(const EventRow&, const EventRow&) = default;
};

// The first field of that name, or null.
inline const EventField* find_event_field(const EventFields& fields, std::string_view name) {
  for (const EventField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace kestrix::second_pass
