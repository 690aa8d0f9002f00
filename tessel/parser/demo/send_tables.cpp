// Send tables (demo command 4) into the serializer registry, and class info (command 5) into
// the class list, each class bound to the serializer of its name.
#include <string>

#include "tessel/entity/field/serializer_flattening.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::parser {

Status Parser::dem_send_tables(const proto::CDemoSendTables& message) {
  std::span<const uint8_t> data = message.data ? message.data->bytes() : std::span<const uint8_t>();
  stream::SliceReader reader(data);
  const uint32_t size = reader.read_var_u32();
  // The product is taken in 64 bits: in 32, a size of 0x20000000 times 8 would wrap to 0 and pass.
  if (reader.overflowed() || static_cast<uint64_t>(size) * 8 > reader.bits_remaining())
    return ParserError::io("malformed send tables: serializer message of " + std::to_string(size) +
                           " bytes runs past the end of the data");
  // The varint takes whole bytes, so the rest is whole bytes too. With 3 bytes and a size of 2, 16
  // bits remain and the body starts at 3 - 2 = 1.
  std::span<const uint8_t> body = data.subspan(data.size() - reader.bits_remaining() / 8, size);
  proto::CSvcMsgFlattenedSerializer flattened;
  VANTORA_TRY(proto::decode(body, flattened));
  // The tick interval is read from the context at this moment, so server info has to be handled
  // first.
  const auto built =
      entity::flatten_serializers(flattened, context_.serializers, entity::DecoderContext{context_.tick_interval});
  if (!built.has_value()) return built.error();
  return ok();
}

Status Parser::dem_class_info(const proto::CDemoClassInfo& message) {
  for (const auto& entry : message.classes) {
    const int32_t id = entry.class_id.value_or(0);
    const std::string_view name = entry.network_name ? entry.network_name->view() : std::string_view();
    // An unknown name stops the loop; classes added before it stay in the list.
    auto it = context_.serializers.find(std::string(name));
    if (it == context_.serializers.end())
      return ParserError::io("class info: no serializer named " + std::string(name) + " for class id " +
                             std::to_string(id));
    auto cls = std::make_shared<entity::Class>();
    cls->id = id;
    cls->name = std::string(name);
    // The class keeps the serializer it was bound to, even if later tables register another under
    // the same name.
    cls->serializer = it->second;
    context_.classes.add(std::move(cls));
  }
  return ok();
}

}  // namespace tessel::parser
