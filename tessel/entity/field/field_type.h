// FieldType: a send-table type text such as "CNetworkUtlVectorBase< CHandle< CEnvSky > >"
// or "uint32[64]" parsed into base name, generic argument, array count and pointer mark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessel::entity {

struct FieldType {
  std::string base;                         // trimmed, "char" without count stored as "uint8"
  std::shared_ptr<const FieldType> generic;  // argument between the first '<' and the last '>'
  int32_t count = 0;                        // array count, 0 when absent or unreadable
  bool pointer = false;                     // ends with '*', or one of the component names

  // Parses any text; never fails. A '[' without ']' after it, or a '<' without a '>' after it,
  // is treated as absent (the text up to that character is the base).
  static FieldType parse(std::string_view text);

  // Canonical text: base, "< generic >", "*", "[count]" (count > 0 only).
  std::string display() const;
};

}  // namespace tessel::entity
