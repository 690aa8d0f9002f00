// Encodes the schema of a script: the send-tables payload (flattened serializers with a symbol
// table and shared field entries) and the matching serializer trees used to encode entity values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"
#include "tests/support/demo_builder/demo_script.h"

namespace vantora::testing {

struct EncodedSchema {
  // Payload of the CDemoSendTables frame (already an encoded message).
  std::vector<uint8_t> send_tables;
  // Serializer trees by name, built by the same rules a reader of the send tables applies.
  std::map<std::string, std::shared_ptr<const tessel::entity::Serializer>, std::less<>> serializers;
  size_t field_entries = 0;  // distinct field entries of the message (shared by index)
  size_t symbols = 0;
};

// Fails with IoError when a held or polymorphic serializer is not declared before its use,
// or a vector type has no element type.
tessel::Result<EncodedSchema> encode_schema(const std::vector<SerializerSpec>& serializers, float tick_interval);

}  // namespace vantora::testing
