// Test support: a value as comparable text, the same for the module's Variant and the demo
// library's FieldValue: numbers by value whatever their width, floats by their bits, vectors
// component by component ("u7", "i-3", "f1065353216", "v<bits>,<bits>,<bits>", "sabc").
#pragma once

#include <string>

#include "kestrix/parser/second_pass/values/variant.h"
#include "tessel/entity/field/field_value.h"

namespace kestrix::testing {

std::string value_text(const second_pass::Variant& value);
std::string value_text(const tessel::entity::FieldValue& value);

}  // namespace kestrix::testing
