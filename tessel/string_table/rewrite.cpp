#include "tessel/string_table/rewrite.h"

#include <string_view>
#include <utility>

#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::string_table {
namespace {

constexpr uint64_t kMinEntryBits = 3;  // index bit, no key, no value
constexpr uint32_t kMaxPlainLength = (1u << 17) - 1;
constexpr size_t kMaxKeyBytes = 512;

// The slot a back-reference names, or none when it names no usable key (as the reader does).
std::string_view history_prefix(const StringTable::KeyHistory& history, uint32_t keys_read, uint32_t back,
                                uint32_t length) {
  const uint32_t slot = keys_read > kKeyHistorySize ? (keys_read + back) % kKeyHistorySize : back;
  if (slot > keys_read || slot >= kKeyHistorySize || history[slot].size() < length) return {};
  return std::string_view(history[slot]).substr(0, length);
}

}  // namespace

PackedStringTableState PackedStringTableState::from_table(const StringTable& table) {
  PackedStringTableState state(table.settings());
  state.key_history_ = table.key_history();
  return state;
}

Status PackedStringTableState::decode_entries(std::span<const uint8_t> data, int32_t count,
                                              std::vector<StringTableEntryUpdate>& out, bool& reencode_required) {
  out.clear();
  reencode_required = false;
  history_before_ = diverged_ ? output_history_ : key_history_;
  if (diverged_) pending_output_ = output_history_;
  if (count <= 0) return ok();
  if (static_cast<uint64_t>(count) * kMinEntryBits > static_cast<uint64_t>(data.size()) * 8)
    return ParserError::io("string table entry count " + std::to_string(count) + " exceeds its data");
  out.reserve(static_cast<size_t>(count));

  stream::SliceReader reader(data);
  int32_t index = -1;
  uint32_t keys_read = 0;
  std::vector<uint8_t> packed;
  for (int32_t entry = 0; entry < count; ++entry) {
    StringTableEntryUpdate& update = out.emplace_back();
    if (reader.read_bool()) {
      index = static_cast<int32_t>(static_cast<uint32_t>(index) + 1u);
    } else {
      index = static_cast<int32_t>(static_cast<uint32_t>(index) + reader.read_var_u32() + 2u);
    }
    update.index = index;

    if (reader.read_bool()) {
      std::string key;
      std::string_view output_prefix;
      if (reader.read_bool()) {
        const uint32_t back = static_cast<uint32_t>(reader.read_bits(5));
        const uint32_t length = static_cast<uint32_t>(reader.read_bits(5));
        const std::string_view prefix = history_prefix(key_history_, keys_read, back, length);
        key.assign(prefix);
        if (diverged_) {
          output_prefix = history_prefix(pending_output_, keys_read, back, length);
          if (output_prefix != prefix) reencode_required = true;
        }
      }
      const std::string_view suffix = reader.read_cstring_view();
      if (diverged_) {
        std::string output_key(output_prefix);
        output_key += suffix;
        pending_output_[keys_read % kKeyHistorySize] = std::move(output_key);
      }
      key += suffix;
      key_history_[keys_read % kKeyHistorySize] = key;
      ++keys_read;
      update.key = std::move(key);
    }

    if (reader.read_bool()) {
      if (settings_.user_data_fixed_size) {
        update.value = reader.read_bits_as_bytes(static_cast<uint32_t>(settings_.user_data_size));
      } else {
        const bool compressed = (settings_.flags & 1) != 0 && reader.read_bool();
        const uint32_t length = settings_.using_varint_bitcounts ? reader.read_ubit_var()
                                                                 : static_cast<uint32_t>(reader.read_bits(17));
        if (static_cast<uint64_t>(length) * 8 > reader.bits_remaining())
          return ParserError::io("string table entry value runs past end of data");
        if (compressed) {
          if (!reader.read_bytes_into(length, packed))
            return ParserError::io("string table entry value runs past end of data");
          std::vector<uint8_t> value;
          // A value that does not decompress is refused: compressing it again as if it were
          // plain data would silently corrupt the entry.
          TESSEL_TRY(stream::decompress_block(packed, value));
          update.value = std::move(value);
          update.value_compressed = true;
        } else {
          update.value = reader.read_bytes(length);
        }
      }
    }
    if (reader.overflowed()) return ParserError::io("string table entry data runs past end of data");
  }
  return ok();
}

void PackedStringTableState::commit(const std::vector<StringTableEntryUpdate>* written) {
  if (written == nullptr) {
    if (!diverged_) return;  // the output reader keeps in step with the input
    output_history_ = std::move(pending_output_);
  } else {
    output_history_ = history_before_;
    uint32_t keys_written = 0;
    for (const StringTableEntryUpdate& update : *written) {
      if (!update.key) continue;
      output_history_[keys_written % kKeyHistorySize] = *update.key;
      ++keys_written;
    }
  }
  diverged_ = output_history_ != key_history_;
}

Status encode_entries(std::span<const StringTableEntryUpdate> updates, const StringTableSettings& settings,
                      std::vector<uint8_t>& out) {
  out.clear();
  std::vector<uint8_t> packed;
  stream::BitstreamWriter writer(out);
  int32_t previous = -1;
  for (const StringTableEntryUpdate& update : updates) {
    if (update.index == static_cast<int32_t>(static_cast<uint32_t>(previous) + 1u)) {
      writer.write_bit(true);
    } else {
      writer.write_bit(false);
      writer.write_var_u32(static_cast<uint32_t>(update.index) - static_cast<uint32_t>(previous) - 2u);
    }
    previous = update.index;

    if (!update.key) {
      writer.write_bit(false);
    } else {
      const std::string& key = *update.key;
      // The reader stops a key at its first zero byte and keeps at most 512 bytes.
      if (key.find('\0') != std::string::npos)
        return ParserError::io("string table key contains a zero byte");
      if (key.size() > kMaxKeyBytes)
        return ParserError::io("string table key of " + std::to_string(key.size()) + " bytes exceeds 512 bytes");
      writer.write_bit(true);
      writer.write_bit(false);  // never a history reference
      writer.write_bytes({reinterpret_cast<const uint8_t*>(key.data()), key.size()});
      writer.write_bits(0, 8);
    }

    if (!update.value) {
      writer.write_bit(false);
      continue;
    }
    const std::vector<uint8_t>& value = *update.value;
    writer.write_bit(true);
    if (settings.user_data_fixed_size) {
      const uint32_t bits = static_cast<uint32_t>(settings.user_data_size);
      const uint64_t expected = (static_cast<uint64_t>(bits) + 7) / 8;
      if (value.size() != expected)
        return ParserError::io("fixed-size string table entry expected " + std::to_string(expected) +
                               " bytes, got " + std::to_string(value.size()));
      TESSEL_TRY(writer.write_bits_as_bytes(value, bits));
      continue;
    }
    std::span<const uint8_t> written = value;
    if ((settings.flags & 1) != 0) {
      stream::compress_block(value, packed);
      const bool use_packed = packed.size() < value.size() || update.value_compressed;
      writer.write_bit(use_packed);
      if (use_packed) written = packed;
    }
    const uint64_t length = written.size();
    if (settings.using_varint_bitcounts) {
      if (length > UINT32_MAX)
        return ParserError::io("string table entry value of " + std::to_string(length) + " bytes is too long");
      writer.write_ubit_var(static_cast<uint32_t>(length));
    } else {
      if (length > kMaxPlainLength)
        return ParserError::io("string table entry value of " + std::to_string(length) +
                               " bytes exceeds the 17-bit length field");
      writer.write_bits(length, 17);
    }
    writer.write_bytes(written);
  }
  writer.finish();
  return ok();
}

Result<std::vector<uint8_t>> encode_entries(std::span<const StringTableEntryUpdate> updates,
                                            const StringTableSettings& settings) {
  std::vector<uint8_t> out;
  TESSEL_TRY(encode_entries(updates, settings, out));
  return out;
}

}  // namespace tessel::string_table
