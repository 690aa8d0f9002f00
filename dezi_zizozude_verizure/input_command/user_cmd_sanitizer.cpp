#include "dezi_zizozude_verizure/input_command/user_cmd_sanitizer.h"

#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"
#include "tessel/proto/wire/message_table.h"
#include "tessel/proto/wire/wire_reader.h"
#include "tessel/proto/wire/wire_writer.h"

namespace dezi::input_command {
namespace {

using tessel::proto::wire::WireReader;
using tessel::proto::wire::WireType;
using tessel::proto::wire::WireWriter;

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
Marker marker_for(DeltaLevel level, uint64_t tag) {
  const tessel::proto::wire::FieldInfo* info = nullptr;
  for (const auto& field : table_of(level).fields) {
    if (field.number == tag) info = &field;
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
      if (level == DeltaLevel::BaseUserCmd && tag == 3) return Marker::ButtonsDefault;
      return Marker::EmptyBytes;
    case WireType::StartGroup:
    case WireType::EndGroup:
      return Marker::Invalid;
  }
  return Marker::Invalid;
}

// The level a nested length-delimited value is sanitized at, or none when it is copied.
std::optional<DeltaLevel> nested_level(DeltaLevel level, uint64_t tag) {
  if (level == DeltaLevel::CsgoUserCmd && tag == 1) return DeltaLevel::BaseUserCmd;
  if (level == DeltaLevel::BaseUserCmd && tag == 3) return DeltaLevel::Buttons;
  return std::nullopt;
}

void write_key(WireWriter& w, uint64_t tag, WireType type) { w.write_varint(tag << 3 | static_cast<uint64_t>(type)); }

bool copy_fixed(WireReader& r, WireWriter& w, size_t n) {
  if (r.remaining() < n) return false;
  w.write_raw(std::span<const uint8_t>(r.position(), n));
  r.skip(n == 4 ? WireType::Fixed32 : WireType::Fixed64);
  return r.ok();
}

bool sanitize_into(std::span<const uint8_t> bytes, DeltaLevel level, WireWriter& w) {
  WireReader r(bytes);
  while (!r.at_end()) {
    const uint64_t key = r.read_varint();
    if (!r.ok()) return false;
    const uint64_t tag = key >> 3;
    if (tag == 0) return false;
    const unsigned wire_type = static_cast<unsigned>(key & 7);
    switch (wire_type) {
      case 0: {
        const uint64_t value = r.read_varint();
        if (!r.ok()) return false;
        w.write_varint(key);
        w.write_varint(value);
        break;
      }
      case 1:
        w.write_varint(key);
        if (!copy_fixed(r, w, 8)) return false;
        break;
      case 5:
        w.write_varint(key);
        if (!copy_fixed(r, w, 4)) return false;
        break;
      case 2: {
        const std::span<const uint8_t> value = r.read_length_delimited();
        if (!r.ok()) return false;
        w.write_varint(key);
        if (const auto inner = nested_level(level, tag)) {
          const size_t at = w.begin_length_prefix();
          if (!sanitize_into(value, *inner, w)) return false;
          w.end_length_prefix(at);
        } else {
          w.write_varint(value.size());
          w.write_raw(value);
        }
        break;
      }
      case 7:
        switch (marker_for(level, tag)) {
          case Marker::Invalid:
            return false;
          case Marker::VarintZero:
            write_key(w, tag, WireType::Varint);
            w.write_varint(0);
            break;
          case Marker::Fixed32Zero:
            write_key(w, tag, WireType::Fixed32);
            w.write_raw(std::span<const uint8_t>(kZero8, 4));
            break;
          case Marker::Fixed64Zero:
            write_key(w, tag, WireType::Fixed64);
            w.write_raw(std::span<const uint8_t>(kZero8));
            break;
          case Marker::EmptyBytes:
            write_key(w, tag, WireType::LengthDelimited);
            w.write_varint(0);
            break;
          case Marker::BaseDefault:
            write_key(w, tag, WireType::LengthDelimited);
            w.write_varint(sizeof(kDeltaBaseDefaults));
            w.write_raw(std::span<const uint8_t>(kDeltaBaseDefaults));
            break;
          case Marker::ButtonsDefault:
            write_key(w, tag, WireType::LengthDelimited);
            w.write_varint(sizeof(kButtonsDefault));
            w.write_raw(std::span<const uint8_t>(kButtonsDefault));
            break;
        }
        break;
      default:  // 3, 4 (groups) and 6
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
