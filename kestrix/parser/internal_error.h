// InternalError: a broken invariant or an exhausted 32-bit capacity inside the parser (an id
// out of range, a full string dictionary). Bad input never raises it; the module's method
// boundary turns it into the module's exception instead of ending the process.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrix {

class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kestrix
