// variant_equals: whether two values are equal as the collectors compare them (prop-state
// checks, smoke and fire change tracking). Different kinds are never equal; floats compare
// numerically (NaN equals nothing, 0.0 equals -0.0); shared record lists compare by content.
#pragma once

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

bool variant_equals(const Variant& a, const Variant& b);

}  // namespace kestrix::second_pass
