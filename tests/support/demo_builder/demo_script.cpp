/*
 * Expands an array into field assignments by name and finds classes and events by linear search,
 * returning the first match or null.
 */
#include "tests/support/demo_builder/demo_script.h"

#include <cstdio>

namespace vantora::testing {

std::vector<FieldAssign> array_assign(const std::string& name, const std::vector<FieldValue>& elements) {
  std::vector<FieldAssign> out;
  out.reserve(elements.size() + 1);
  // The array's own name takes the count, so an empty list still yields one assignment of 0.
  out.push_back({name, FieldValue(static_cast<uint32_t>(elements.size()))});
  char index[32];
  for (size_t i = 0; i < elements.size(); ++i) {
    // Element 2 becomes ".0002".
    std::snprintf(index, sizeof index, ".%04zu", i);
    out.push_back({name + index, elements[i]});
  }
  return out;
}

const ClassSpec* DemoScript::class_by_name(std::string_view name) const {
  for (const ClassSpec& c : classes)
    if (c.name == name) return &c;
  return nullptr;
}

const EventDescriptorSpec* DemoScript::event_by_name(std::string_view name) const {
  for (const EventDescriptorSpec& e : events)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace vantora::testing
