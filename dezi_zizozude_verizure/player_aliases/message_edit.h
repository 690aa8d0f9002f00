// Byte-preserving edits of encoded protocol-buffer messages: walk the fields as written and
// replace only the length-delimited fields that carry a name, so every other byte (field
// order, unknown fields, odd varint forms) reaches the output exactly as it came.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tessel/error.h"

namespace dezi::player_aliases {

using Bytes = std::vector<uint8_t>;

// One top-level field of an encoded message; views into the walked bytes.
struct WireField {
  uint32_t number = 0;
  uint8_t wire_type = 0;
  std::span<const uint8_t> key;      // the key's bytes as written
  std::span<const uint8_t> whole;    // key and value
  std::span<const uint8_t> payload;  // length-delimited fields: the bytes after the length
};

// Steps over the fields of one message. A key that does not fit 32 bits, a wire type above 5,
// field number 0, a value running past the end, an unmatched end-group or groups nested
// deeper than 100 stop the walk with a protocol-buffer decode error.
class FieldWalker {
 public:
  explicit FieldWalker(std::span<const uint8_t> message) : data_(message) {}
  // False at the end or on a malformed field (then error() is set).
  bool next(WireField& field);
  const std::optional<tessel::ParserError>& error() const { return error_; }

 private:
  bool fail(const char* reason);
  bool read_varint(uint64_t& out);
  bool skip_value(uint32_t number, uint8_t wire_type, int depth);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::optional<tessel::ParserError> error_;
};

// Appends a field's own key, a new length and `payload`.
void append_length_delimited(Bytes& out, std::span<const uint8_t> key, std::span<const uint8_t> payload);

// Replaces the contents of every length-delimited field `number` by `name`; without one, a
// field `number` is appended at the end. Every other field keeps its bytes and position.
tessel::Result<Bytes> set_name(std::span<const uint8_t> message, uint32_t number, std::string_view name);

// Offers each length-delimited field `number` (counted from 0) to `edit`, which returns its
// new payload or none to keep it. Result: the re-encoded message, or none when no field changed.
using EntryEdit = std::function<tessel::Result<std::optional<Bytes>>(size_t index, std::span<const uint8_t> payload)>;
tessel::Result<std::optional<Bytes>> edit_entries(std::span<const uint8_t> message, uint32_t number,
                                                  const EntryEdit& edit);

// Game-event form: key entries (field 3) get `name` as their field 2 where `name_for`
// returns one for the entry's index.
using KeyNameChoice = std::function<std::optional<std::string_view>(size_t key_index)>;
tessel::Result<std::optional<Bytes>> edit_bytes_fields(std::span<const uint8_t> event, const KeyNameChoice& name_for);

}  // namespace dezi::player_aliases
