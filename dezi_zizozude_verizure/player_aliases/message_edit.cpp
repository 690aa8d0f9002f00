/*
 * Walks an encoded message field by field and copies the raw bytes of whatever is not replaced.
 * set_name builds a full new message, while edit_entries copies only once a callback asks for a
 * change and otherwise returns none. edit_bytes_fields nests the two: set_name edits the string
 * inside one key entry, and edit_entries then writes that entry back with its new length.
 */
#include "dezi_zizozude_verizure/player_aliases/message_edit.h"

#include "tessel/proto/wire/field_walker.h"
#include "tessel/proto/wire/wire_writer.h"

namespace dezi::player_aliases {
namespace {

using tessel::proto::wire::RawField;
using tessel::proto::wire::RawFieldWalker;
using tessel::proto::wire::WireType;
using tessel::proto::wire::WireWriter;

constexpr uint32_t kEventKeysField = 3;
constexpr uint32_t kEventKeyStringField = 2;

// The wire type is checked too: a varint that happens to have the same number is not a name and
// stays as it is.
bool is_bytes_field(const RawField& f, uint32_t number) {
  return f.number == number && f.type == WireType::LengthDelimited;
}

}  // namespace

void append_length_delimited(Bytes& out, std::span<const uint8_t> key, std::span<const uint8_t> payload) {
  WireWriter w(out);
  // The key is written as raw bytes and not built from the field number, so an overlong key keeps
  // its form.
  w.write_raw(key);
  w.write_varint(payload.size());
  w.write_raw(payload);
}

tessel::Result<Bytes> set_name(std::span<const uint8_t> message, uint32_t number, std::string_view name) {
  Bytes out;
  // Only a size hint with room for an appended key and length; several long replacements may still
  // make the buffer grow.
  out.reserve(message.size() + name.size() + 8);
  WireWriter w(out);
  bool replaced = false;
  RawFieldWalker walker(message);
  RawField f;
  while (walker.next(f)) {
    if (is_bytes_field(f, number)) {
      w.write_raw(f.key);
      w.write_length_delimited(name);
      replaced = true;
    } else {
      w.write_raw(f.whole);
    }
  }
  // The loop ends both at the end of the message and at a decoding error, so this must come before
  // the partial output is used.
  if (walker.failed()) return walker.error();
  if (!replaced) {
    w.write_tag(number, WireType::LengthDelimited);
    w.write_length_delimited(name);
  }
  return out;
}

tessel::Result<std::optional<Bytes>> edit_entries(std::span<const uint8_t> message, uint32_t number,
                                                  const EntryEdit& edit) {
  Bytes out;
  bool changed = false;
  size_t index = 0;
  RawFieldWalker walker(message);
  RawField f;
  // Bytes before the first change are copied in one go once a change is known.
  size_t copied_until = 0;
  while (walker.next(f)) {
    if (!is_bytes_field(f, number)) continue;
    // The index advances for kept entries as well, so it is the entry's position among fields with
    // this number.
    VANTORA_ASSIGN_OR_RETURN(std::optional<Bytes> replacement, edit(index++, f.payload));
    if (!replacement) continue;
    if (!changed) out.reserve(message.size() + 64);
    changed = true;
    // Works because f.whole points into message. If bytes 4 to 7 of a 10-byte message are
    // replaced, bytes 0 to 3 are copied first, copied_until becomes 8, and the tail adds bytes 8
    // and 9.
    const size_t field_start = static_cast<size_t>(f.whole.data() - message.data());
    out.insert(out.end(), message.begin() + copied_until, message.begin() + field_start);
    append_length_delimited(out, f.key, *replacement);
    copied_until = field_start + f.whole.size();
  }
  if (walker.failed()) return walker.error();
  if (!changed) return std::optional<Bytes>();
  out.insert(out.end(), message.begin() + copied_until, message.end());
  return std::optional<Bytes>(std::move(out));
}

tessel::Result<std::optional<Bytes>> edit_bytes_fields(std::span<const uint8_t> event, const KeyNameChoice& name_for) {
  return edit_entries(event, kEventKeysField,
                      [&](size_t index, std::span<const uint8_t> entry) -> tessel::Result<std::optional<Bytes>> {
                        const std::optional<std::string_view> name = name_for(index);
                        if (!name) return std::optional<Bytes>();
                        VANTORA_ASSIGN_OR_RETURN(Bytes edited, set_name(entry, kEventKeyStringField, *name));
                        return std::optional<Bytes>(std::move(edited));
                      });
}

}  // namespace dezi::player_aliases
