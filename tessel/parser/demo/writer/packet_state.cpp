// Packet rewriting: splits a packet into its inner messages, offers them to the rewriters,
// keeps the embedded model in step, and rebuilds the packet only when something changed,
// copying every unchanged message as its input bits.
#include <algorithm>
#include <string>

#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/copy.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::demo::writer {
namespace {

constexpr RewriteInterests kDecodeMask{0x1F0};
constexpr RewriteInterests kEntityMask{0x180};     // ENTITY_FIELDS, PACKET_ENTITIES_POST_STATE
constexpr RewriteInterests kUpdateStateMask{0x190};

// One piece of a packet being rebuilt: input bits copied as they are, or a message encoded anew.
struct PacketDataPart {
  bool input_bits = true;
  uint64_t start_bit = 0;
  uint64_t bit_count = 0;
  uint32_t message_type = 0;
  std::span<const uint8_t> data;  // valid until the frame is written
};

void write_message(stream::BitstreamWriter& writer, uint32_t type, std::span<const uint8_t> data) {
  writer.write_ubit_var(type);
  writer.write_var_u32(static_cast<uint32_t>(data.size()));
  writer.write_bytes(data);
}

// True when the first `bits` bits of `rebuilt` equal the input's and what follows them in
// the input is only its 0 to 7 padding bits.
bool same_messages(std::span<const uint8_t> input, std::span<const uint8_t> rebuilt, uint64_t bits) {
  const uint64_t input_bits = static_cast<uint64_t>(input.size()) * 8;
  if (bits > input_bits || input_bits - bits >= 8) return false;
  const size_t whole = static_cast<size_t>(bits / 8);
  if (!std::equal(rebuilt.begin(), rebuilt.begin() + static_cast<ptrdiff_t>(whole), input.begin())) return false;
  const uint32_t rest = static_cast<uint32_t>(bits % 8);
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>((1u << rest) - 1);
  return (rebuilt[whole] & mask) == (input[whole] & mask);
}

}  // namespace

std::span<const uint8_t> DemoWriter::keep_bytes(std::vector<uint8_t> bytes) {
  return kept_.emplace_back(std::move(bytes));
}

Result<std::optional<std::vector<uint8_t>>> DemoWriter::rewrite_packet_data_if_changed(
    uint32_t tick, std::span<const uint8_t> data, bool update_state) {
  const bool list_mode = interests_.contains(RewriteInterests::PACKET_MESSAGES);
  const bool decode = interests_.intersects(kDecodeMask);
  const bool tables_in_step = update_state && interests_.intersects(kUpdateStateMask);
  bool changed = false;
  std::vector<PacketDataPart> parts;
  std::vector<PacketMessage> messages;

  stream::SliceReader reader(data);
  while (reader.bits_remaining() >= 8) {
    const uint64_t start = reader.bit_position();
    const uint32_t type = reader.read_ubit_var();
    const uint32_t size = reader.read_var_u32();
    // A size past the end would otherwise read zero bytes as further messages.
    if (!reader.ok() || static_cast<uint64_t>(size) * 8 > reader.bits_remaining())
      return ParserError::io("packet message of type " + std::to_string(type) + " with " + std::to_string(size) +
                             " bytes runs past the end of the packet");
    MessageSlot slot;
    if (reader.is_byte_aligned()) {
      slot.current = reader.read_bytes_view(size);
    } else {
      reader.read_bytes_into(size, message_scratch_);
      slot.current = message_scratch_;
    }

    for (RegisteredRewriter& r : rewriters_) {
      if (!r.interests.contains(RewriteInterests::PACKET_MESSAGE)) continue;
      VANTORA_ASSIGN_OR_RETURN(RewriteAction action,
                              r.rewriter->rewrite_packet_message(parser_.context(), tick, type, slot.current));
      if (action.is_replace()) {
        slot.current = keep_bytes(action.take_bytes());
        slot.replaced = true;
        changed = true;
      } else if (action.is_drop()) {
        slot.dropped = true;
        break;
      }
    }

    if (!slot.dropped && decode) {
      switch (type) {
        case proto::svc_ServerInfo:
          if (update_state && interests_.intersects(kEntityMask)) {
            proto::CSvcMsgServerInfo message;
            VANTORA_TRY(proto::decode(slot.current, message));
            VANTORA_TRY(parser_.server_info(message));
          }
          break;
        case proto::svc_CreateStringTable:
          VANTORA_TRY(handle_create_string_table(tick, tables_in_step, slot));
          break;
        case proto::svc_UpdateStringTable:
          VANTORA_TRY(handle_update_string_table(tick, tables_in_step, slot));
          break;
        case proto::svc_PacketEntities:
          if (interests_.intersects(kEntityMask)) {
            VANTORA_ASSIGN_OR_RETURN(std::optional<std::vector<uint8_t>> rebuilt,
                                    process_packet_entities(slot.current, tick));
            if (rebuilt) {
              slot.current = keep_bytes(std::move(*rebuilt));
              slot.replaced = true;
            }
          }
          break;
        default:
          break;
      }
    }
    if (slot.dropped) {
      changed = true;
      continue;
    }
    changed |= slot.replaced;
    const uint64_t end = reader.bit_position();
    if (list_mode) {
      messages.push_back(PacketMessage::make(type, std::vector<uint8_t>(slot.current.begin(), slot.current.end())));
    } else if (slot.replaced) {
      parts.push_back({false, 0, 0, type, slot.current});
    } else {
      parts.push_back({true, start, end - start, 0, {}});
    }
  }

  if (list_mode) {
    for (RegisteredRewriter& r : rewriters_) {
      if (!r.interests.contains(RewriteInterests::PACKET_MESSAGES)) continue;
      VANTORA_TRY(r.rewriter->rewrite_packet_messages(parser_.context(), tick, messages));
      changed = true;
    }
  }
  if (!changed) return std::optional<std::vector<uint8_t>>();

  std::vector<uint8_t> out;
  out.reserve(data.size());
  uint64_t bits = 0;
  {
    stream::BitstreamWriter writer(out);
    if (list_mode) {
      for (const PacketMessage& m : messages) write_message(writer, m.message_type, m.data);
    } else {
      for (const PacketDataPart& part : parts) {
        if (part.input_bits) {
          VANTORA_TRY(stream::copy_original_bits(data, part.start_bit, part.bit_count, writer));
        } else {
          write_message(writer, part.message_type, part.data);
        }
      }
    }
    bits = writer.bit_count();
    writer.finish();
  }
  // Hooks may answer "changed" and still leave every message as it was; such a packet is
  // reported unchanged so the frame is copied as read (its padding bits included).
  if (same_messages(data, out, bits)) return std::optional<std::vector<uint8_t>>();
  return std::optional<std::vector<uint8_t>>(std::move(out));
}

}  // namespace tessel::parser::demo::writer
