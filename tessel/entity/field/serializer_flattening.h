// The serializers of one send-tables message (the flattened-serializer message): every
// serializer's field tree, with the model and decoder of every field, for the demo library's
// parser and writer and the module's first pass alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tessel/entity/field/decoder_choice.h"
#include "tessel/entity/field/field.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"
#include "tessel/proto/messages/server_messages.h"

namespace tessel::entity {

// Serializers by name; a later one of the same name replaces the earlier.
using SerializerRegistry = std::unordered_map<std::string, std::shared_ptr<const Serializer>>;

struct FlattenedSerializers {
  // The message's serializers in message order, with their names (a name may come twice).
  std::vector<std::pair<std::string, std::shared_ptr<const Serializer>>> serializers;
  // By field index: the field every serializer listing the index shares (null when none
  // lists it), and the decoder its values take (the elements' for a variable array), which
  // is chosen for listed and unlisted fields alike.
  std::vector<std::shared_ptr<const Field>> fields;
  std::vector<FieldDecoder> value_decoders;
  std::vector<std::shared_ptr<const FieldType>> types;  // every field's parsed type text
  // Indexes of listed fields that name a held serializer not registered when they were built;
  // they are built as if they held none.
  std::vector<uint32_t> unregistered_held;
};

// Builds the serializers of `message` in order and registers each under its name. A field is
// built once, the first time a serializer lists its index, holding the serializer its
// field-serializer name has in `registry` at that moment. IoError "malformed send tables: ..."
// for a symbol or field index outside the message, a vector type without an element type or a
// polymorphic type that is not registered; serializers registered before the failure stay.
Result<FlattenedSerializers> flatten_serializers(const proto::CSvcMsgFlattenedSerializer& message,
                                                 SerializerRegistry& registry, const DecoderContext& context);

}  // namespace tessel::entity
