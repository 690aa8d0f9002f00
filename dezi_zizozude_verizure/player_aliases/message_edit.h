// Byte-preserving edits of encoded protocol-buffer messages: walk the fields as written
// (tessel's RawFieldWalker) and replace only the length-delimited fields that carry a name,
// so every other byte (field order, unknown fields, odd varint forms) reaches the output
// exactly as it came. Malformed input is a protocol-buffer decode error.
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
