// Instance baseline rewriting: the fields of a class's baseline blob are offered to the
// rewriters like entity fields; the path list and every unreplaced value are copied bit for
// bit and only replaced values are encoded anew. Baselines never gain fields.
#include <string>

#include "tessel/entity/class.h"
#include "tessel/entity/entity.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/entity.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/stream/copy.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::demo::writer {
namespace {

// A key names a class when it is a non-negative signed 32-bit decimal number.
std::optional<int32_t> class_of_key(std::string_view key) {
  const int32_t id = string_table::parse_class_id(key);
  if (id < 0) return std::nullopt;
  return id;
}

// One field of the blob with its bit range, start inclusive and end exclusive, so that an
// unreplaced value can be copied later without encoding it. The path is a copy, independent of the
// shared path list.
struct DecodedField {
  std::shared_ptr<const std::string> name;
  stream::FieldPath path;
  uint64_t start = 0;
  uint64_t end = 0;
};

}  // namespace

// Yields true when at least one item got new data. Items without a key or data, items whose key
// names no class and items that no rewriter changed keep their bytes object as it was.
Result<bool> DemoWriter::rewrite_instance_baselines(std::vector<proto::CDemoStringTablesTableT>& tables) {
  bool changed = false;
  for (proto::CDemoStringTablesTableT& table : tables) {
    if (!table.table_name || table.table_name->view() != string_table::kInstanceBaselineTable) continue;
    for (proto::CDemoStringTablesItemsT& item : table.items) {
      if (!item.str || !item.data) continue;
      const std::optional<int32_t> class_id = class_of_key(item.str->view());
      if (!class_id) continue;
      VANTORA_ASSIGN_OR_RETURN(std::optional<std::vector<uint8_t>> blob,
                              rewrite_instance_baseline_data(*class_id, item.data->bytes()));
      if (!blob) continue;
      item.data = proto::wire::ProtoBytes(std::string(blob->begin(), blob->end()));
      changed = true;
    }
  }
  return changed;
}

// The same rewrite for a single table entry. The fallback key stands in when the update carries no
// key of its own; with neither key, or with no value, the update is left alone.
Status DemoWriter::rewrite_instance_baseline_entry_update(StringTableEntryUpdate& update,
                                                          std::optional<std::string_view> fallback_key) {
  std::optional<std::string_view> key = update.key ? std::optional<std::string_view>(*update.key) : fallback_key;
  if (!key || !update.value) return ok();
  const std::optional<int32_t> class_id = class_of_key(*key);
  if (!class_id) return ok();
  VANTORA_ASSIGN_OR_RETURN(std::optional<std::vector<uint8_t>> blob,
                          rewrite_instance_baseline_data(*class_id, *update.value));
  if (blob) update.set_value(std::move(*blob));
  return ok();
}

// An empty optional means that the caller keeps the original blob. The work takes two passes:
// decode the whole blob into a temporary entity, then offer each field and write the output.
Result<std::optional<std::vector<uint8_t>>> DemoWriter::rewrite_instance_baseline_data(
    int32_t class_id, std::span<const uint8_t> blob) {
  using Out = std::optional<std::vector<uint8_t>>;
  const Context& ctx = parser_.context();
  // With 200 classes, ids 0 to 199 pass. While no classes are known, every id is turned away and
  // the blob stays as it is.
  if (class_id < 0 || static_cast<size_t>(class_id) >= ctx.classes.size()) return Out();
  if (!interests_.contains(RewriteInterests::ENTITY_FIELDS)) return Out();

  // A baseline belongs to a class, not to a live entity, so rewriters see index 0 and serial 0.
  // One that derives a name from the index gets 0 here.
  entity::Entity baseline;
  baseline.entity_class = ctx.classes.classes_by_id()[static_cast<size_t>(class_id)];
  baseline.index = 0;
  baseline.serial = 0;
  for (RegisteredRewriter& r : rewriters_) {
    if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
    // One interested rewriter that declines keeps the blob unchanged for all of them.
    if (!r.rewriter->should_rewrite_entity(ctx, false, baseline)) return Out();
  }

  const entity::Serializer& serializer = baseline.serializer();
  stream::SliceReader reader(blob);
  std::vector<uint8_t> out;
  out.reserve(blob.size());
  stream::BitstreamWriter writer(out);
  std::vector<stream::FieldPath>& paths = entity_state_->paths;
  uint64_t path_end = 0;
  VANTORA_TRY(read_path_list(reader, entity_state_->codec, paths, path_end));
  // The reader now stands just behind the path list, so this copies exactly the list, from bit 0.
  VANTORA_TRY(stream::copy_original_bits(blob, 0, reader.bit_position(), writer));

  // All fields are decoded before the first is offered, so a rewriter sees the complete baseline.
  // Names are looked up against the state as filled so far, which ties this loop to the blob's
  // order.
  std::vector<DecodedField> fields;
  fields.reserve(paths.size());
  for (const stream::FieldPath& path : paths) {
    DecodedField field{serializer.get_name(path, &baseline.state), path, reader.bit_position(), 0};
    VANTORA_TRY(serializer.decode_into(path, reader, baseline.state));
    // Checked after each field, so no stored range can reach past the blob when its bits are
    // copied later.
    if (reader.overflowed()) return ParserError::io("instance baseline of class " + std::to_string(class_id) +
                                                    " runs past end of data");
    field.end = reader.bit_position();
    fields.push_back(std::move(field));
  }

  bool changed = false;
  for (const DecodedField& field : fields) {
    const entity::FieldState* node = baseline.state.get_state(field.path);
    std::optional<entity::FieldValue> value;
    if (node != nullptr && node->value() != nullptr) {
      for (RegisteredRewriter& r : rewriters_) {
        if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
        value = r.rewriter->replace_entity_field(ctx, false, baseline, *field.name, *node->value());
        // The first rewriter that returns a value wins; later ones aren't asked about this field.
        if (value) break;
      }
    }
    if (!value) {
      // A field at bits 37 to 45 is copied as 8 bits, wherever the writer now stands.
      VANTORA_TRY(stream::copy_original_bits(blob, field.start, field.end - field.start, writer));
      continue;
    }
    // Encoding comes before the set call because set takes the value by move. After it, rewriters
    // of later fields see the new value in the baseline.
    VANTORA_TRY(serializer.encode_value(field.path, *value, &baseline.state, writer));
    baseline.state.set(field.path, std::move(*value));
    changed = true;
  }
  const uint64_t consumed = reader.bit_position();
  // Carries over what follows the last field: a 10-byte blob with 77 bits consumed has 3 bits left
  // to copy.
  VANTORA_TRY(stream::copy_original_bits(blob, consumed, blob.size() * 8 - consumed, writer));
  writer.finish();
  if (!changed) return Out();
  return Out(std::move(out));
}

}  // namespace tessel::parser::demo::writer
