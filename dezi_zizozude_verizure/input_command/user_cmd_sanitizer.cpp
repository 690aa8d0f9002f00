#include "dezi_zizozude_verizure/input_command/user_cmd_sanitizer.h"

#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"
#include "tessel/proto/wire/message_table.h"
#include "tessel/proto/wire/wire_reader.h"
#include "tessel/proto/wire/wire_writer.h"

namespace dezi::input_command {
namespace {

using tessel::proto::wire::as_chars;
using tessel::proto::wire::tag_field_number;
using tessel::proto::wire::tag_wire_type;
using tessel::proto::wire::WireReader;
using tessel::proto::wire::WireType;
using tessel::proto::wire::WireWriter;

// Field numbers of the nested messages read at their own level.
constexpr uint64_t kBaseField = 1;     // DeltaCsgoUserCmdPb.base
constexpr uint64_t kButtonsField = 3;  // DeltaBaseUserCmdPb.buttons_pb

constexpr uint8_t kDeltaBaseDefaults[] = {
    0x1a, 0x06, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00,  // buttons_pb: three states 0
    0x22, 0x00,                                      // viewangles: empty message
    0x2d, 0x00, 0x00, 0x00, 0x00,                    // forwardmove 0.0
    0x35, 0x00, 0x00, 0x00, 0x00,                    // leftmove 0.0
    0x3d, 0x00, 0x00, 0x00, 0x00,                    // upmove 0.0
    0x40, 0x00,                                      // impulse 0
    0x48, 0x00,                                      // weaponselect 0
    0x58, 0x00,                                      // mousedx 0
    0x60, 0x00,                                      // mousedy 0
    0xa0, 0x01, 0x00,                                // consumed_server_angle_changes 0
};
static_assert(sizeof(kDeltaBaseDefaults) == 36);

constexpr uint8_t kButtonsDefault[] = {0x08, 0x00, 0x10, 0x00, 0x18, 0x00};
constexpr uint8_t kZero8[] = {0, 0, 0, 0, 0, 0, 0, 0};

// What an explicit-default marker on (level, tag) is written as.
enum class Marker : uint8_t { Invalid, VarintZero, Fixed32Zero, Fixed64Zero, EmptyBytes, BaseDefault, ButtonsDefault };

// The message each level reads: its declared fields are the ones a marker may name.
const tessel::proto::wire::MessageTable& table_of(DeltaLevel level) {
  switch (level) {
    case DeltaLevel::CsgoUserCmd:
      return tessel::proto::DeltaCsgoUserCmdPb::kTable;
    case DeltaLevel::BaseUserCmd:
      return tessel::proto::DeltaBaseUserCmdPb::kTable;
    case DeltaLevel::Buttons:
      return tessel::proto::ButtonsPb::kTable;
    case DeltaLevel::SubtickMove:
      return tessel::proto::SubtickMovePb::kTable;
  }
  return tessel::proto::SubtickMovePb::kTable;
}

// A marker stands for the default of the field it names, in the field's real wire type.
// Nested messages are written as fixed encodings: the base and the buttons as their
// whole-message defaults, the view angles (never read here) as an empty message.
Marker marker_for(DeltaLevel level, uint64_t number) {
  const tessel::proto::wire::FieldInfo* info = nullptr;
  for (const auto& field : table_of(level).fields) {
    if (field.number == number) info = &field;
  }
  if (info == nullptr || !info->resettable) return Marker::Invalid;
  switch (tessel::proto::wire::wire_type_of(info->kind)) {
    case WireType::Varint:
      return Marker::VarintZero;
    case WireType::Fixed32:
      return Marker::Fixed32Zero;
    case WireType::Fixed64:
      return Marker::Fixed64Zero;
    case WireType::LengthDelimited:
      if (info->kind != tessel::proto::wire::FieldKind::Message) return Marker::EmptyBytes;
      if (level == DeltaLevel::CsgoUserCmd) return Marker::BaseDefault;
      if (level == DeltaLevel::BaseUserCmd && number == kButtonsField) return Marker::ButtonsDefault;
      return Marker::EmptyBytes;
    case WireType::StartGroup:
    case WireType::EndGroup:
    case WireType::DeltaMarker:
      return Marker::Invalid;
  }
  return Marker::Invalid;
}

// The level a nested length-delimited value is sanitized at, or none when it is copied.
std::optional<DeltaLevel> nested_level(DeltaLevel level, uint64_t number) {
  if (level == DeltaLevel::CsgoUserCmd && number == kBaseField) return DeltaLevel::BaseUserCmd;
  if (level == DeltaLevel::BaseUserCmd && number == kButtonsField) return DeltaLevel::Buttons;
  return std::nullopt;
}

// Copies a fixed-width value as it stands.
bool copy_fixed(WireReader& r, WireWriter& w, WireType type) {
  const uint8_t* start = r.position();
  r.skip(type);
  if (!r.ok()) return false;
  w.write_raw(std::span<const uint8_t>(start, r.position()));
  return true;
}

void write_bytes_field(WireWriter& w, uint32_t number, std::span<const uint8_t> payload) {
  w.write_tag(number, WireType::LengthDelimited);
  w.write_varint(payload.size());
  w.write_raw(payload);
}

// Writes the standard field a marker on field `number` stands for. The marker was checked
// against the level's table, so `number` is a declared field number.
void write_marker_default(WireWriter& w, uint32_t number, Marker marker) {
  switch (marker) {
    case Marker::Invalid:
      return;
    case Marker::VarintZero:
      w.write_tag(number, WireType::Varint);
      w.write_varint(0);
      return;
    case Marker::Fixed32Zero:
      w.write_tag(number, WireType::Fixed32);
      w.write_raw(std::span<const uint8_t>(kZero8, 4));
      return;
    case Marker::Fixed64Zero:
      w.write_tag(number, WireType::Fixed64);
      w.write_raw(std::span<const uint8_t>(kZero8));
      return;
    case Marker::EmptyBytes:
      return write_bytes_field(w, number, {});
    case Marker::BaseDefault:
      return write_bytes_field(w, number, kDeltaBaseDefaults);
    case Marker::ButtonsDefault:
      return write_bytes_field(w, number, kButtonsDefault);
  }
}

bool sanitize_into(std::span<const uint8_t> bytes, DeltaLevel level, WireWriter& w) {
  WireReader r(bytes);
  while (!r.at_end()) {
    // Keys and varints are written back in their shortest form; the decoder after us reads
    // either form the same.
    const uint64_t key = r.read_varint();
    if (!r.ok()) return false;
    const uint64_t number = tag_field_number(key);
    if (number == 0) return false;
    const WireType type = tag_wire_type(key);
    switch (type) {
      case WireType::Varint: {
        const uint64_t value = r.read_varint();
        if (!r.ok()) return false;
        w.write_varint(key);
        w.write_varint(value);
        break;
      }
      case WireType::Fixed64:
      case WireType::Fixed32:
        w.write_varint(key);
        if (!copy_fixed(r, w, type)) return false;
        break;
      case WireType::LengthDelimited: {
        const std::span<const uint8_t> value = r.read_length_delimited();
        if (!r.ok()) return false;
        w.write_varint(key);
        if (const auto inner = nested_level(level, number)) {
          const size_t at = w.begin_length_prefix();
          if (!sanitize_into(value, *inner, w)) return false;
          w.end_length_prefix(at);
        } else {
          w.write_length_delimited(as_chars(value));
        }
        break;
      }
      case WireType::DeltaMarker: {
        const Marker marker = marker_for(level, number);
        if (marker == Marker::Invalid) return false;
        write_marker_default(w, static_cast<uint32_t>(number), marker);
        break;
      }
      case WireType::StartGroup:
      case WireType::EndGroup:
      default:  // and wire type 6
        return false;
    }
  }
  return true;
}

}  // namespace

std::span<const uint8_t> delta_base_explicit_defaults() { return kDeltaBaseDefaults; }

bool sanitize_delta_message(std::span<const uint8_t> bytes, DeltaLevel level, std::vector<uint8_t>& out) {
  WireWriter w(out);
  return sanitize_into(bytes, level, w);
}

std::optional<std::vector<uint8_t>> sanitize_delta_message(std::span<const uint8_t> bytes, DeltaLevel level) {
  std::vector<uint8_t> out;
  if (!sanitize_delta_message(bytes, level, out)) return std::nullopt;
  return out;
}

}  // namespace dezi::input_command
