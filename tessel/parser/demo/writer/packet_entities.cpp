/*
 * Decodes one packet-entities message entry by entry, applies the entries to the parser's entity
 * model, and encodes the message again only if something changed. During the walk, edits collect
 * in the shared `EntityRewriteState` as bit positions in the original entity data. Once the last
 * entry is read, a single pass splices them in, so reading never sees rewritten bits. Post-state
 * rewriters run last, on the message with its new entity data and a model that already holds the
 * whole packet.
 */
#include "tessel/parser/demo/writer/packet_entities.h"

#include <algorithm>
#include <string>

#include "tessel/entity/class.h"
#include "tessel/entity/container.h"
#include "tessel/entity/entity_entries.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/copy.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::demo::writer {
namespace {

// Encoder failures keep their text but travel as IoError.
ParserError as_io(ParserError error) {
  if (error.kind() == ErrorKind::IoError) return error;
  return ParserError::io(error.display());
}

Status encode_at(const entity::Serializer& serializer, const stream::FieldPath& path, const entity::FieldValue& value,
                 const entity::FieldState& root, stream::BitstreamWriter& writer) {
  Status status = serializer.encode_value(path, value, &root, writer);
  if (!status.has_value()) return as_io(std::move(status).error());
  return ok();
}

ParserError truncated(uint64_t index) {
  return ParserError::io("packet entities: entry for entity " + std::to_string(index) +
                         " runs past the end of the entity data");
}

}  // namespace

Result<std::vector<uint8_t>> rewrite_entity_data(std::span<const uint8_t> data, EntityRewriteState& state) {
  // `at` indexes `injections` when `injection` is true, otherwise `replacements`.
  struct Edit {
    uint64_t start;
    bool injection;
    size_t at;
  };
  // Taking the lists out and clearing them first leaves the state empty even when an error returns
  // early.
  std::vector<FieldReplacement> replacements = std::move(state.replacements);
  std::vector<EntityFieldInjection> injections = std::move(state.injections);
  state.replacements.clear();
  state.injections.clear();
  std::vector<Edit> edits;
  edits.reserve(replacements.size() + injections.size());
  for (size_t i = 0; i < replacements.size(); ++i) edits.push_back({replacements[i].start, false, i});
  for (size_t i = 0; i < injections.size(); ++i) edits.push_back({injections[i].start, true, i});
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });

  std::vector<uint8_t> out;
  out.reserve(data.size());
  stream::BitstreamWriter writer(out);
  const uint64_t total = static_cast<uint64_t>(data.size()) * 8;
  uint64_t cursor = 0;
  for (const Edit& edit : edits) {
    // `cursor` is the first input bit not yet accounted for. After an edit covering bits 100 to
    // 120, one starting at 120 is accepted and one at 110 is refused. Without this check the
    // unsigned subtraction below would wrap to a huge bit count.
    if (edit.start < cursor) return ParserError::io("overlapping entity field rewrites");
    VANTORA_TRY(stream::copy_original_bits(data, cursor, edit.start - cursor, writer));
    if (!edit.injection) {
      const FieldReplacement& r = replacements[edit.at];
      VANTORA_TRY(encode_at(*r.serializer, r.path, r.value, r.root, writer));
      // The old encoding is skipped by its input length; the new value may take more or fewer
      // bits.
      cursor = r.end;
      continue;
    }
    const EntityFieldInjection& inj = injections[edit.at];
    // Paths are written as steps from the preceding path, so the first injected one must continue
    // from the last path of the input, and each then becomes the base for the next.
    stream::FieldPath previous = inj.last_path;
    for (const auto& [path, value] : inj.injected) {
      Status s = stream::write_transition(state.codec, writer, previous, path);
      if (!s.has_value()) return as_io(std::move(s).error());
      previous = path;
    }
    Status eop = stream::write_op(state.codec, writer, stream::FieldOp::EndOfPaths);
    if (!eop.has_value()) return as_io(std::move(eop).error());
    // Values follow the end-of-paths op in the order of their paths: the input's fields first,
    // then the injected ones. Swapping these two loops would pair values with the wrong fields.
    for (const OriginalEntityField& field : inj.input_fields) {
      if (field.replacement) {
        VANTORA_TRY(encode_at(*inj.serializer, field.path, *field.replacement, inj.root, writer));
      } else {
        VANTORA_TRY(stream::copy_original_bits(data, field.start, field.end - field.start, writer));
      }
    }
    for (const auto& [path, value] : inj.injected) VANTORA_TRY(encode_at(*inj.serializer, path, value, inj.root, writer));
    cursor = inj.end;
  }
  // Guards the subtraction below, which would wrap if the last edit ended beyond the data.
  if (cursor > total) return ParserError::io("entity field rewrite runs past the end of the entity data");
  VANTORA_TRY(stream::copy_original_bits(data, cursor, total - cursor, writer));
  writer.finish();
  return out;
}

// An empty optional means the message is unchanged and the caller keeps its bytes; a value is the
// complete newly encoded message.
Result<std::optional<std::vector<uint8_t>>> DemoWriter::process_packet_entities(std::span<const uint8_t> bytes,
                                                                                uint32_t tick) {
  using Out = std::optional<std::vector<uint8_t>>;
  proto::CSvcMsgPacketEntities message;
  VANTORA_TRY(proto::decode(bytes, message));
  if (!message.entity_data) return Out();

  EntityRewriteState& st = *entity_state_;
  // Leftover edits would hold bit positions that belong to another message's data.
  st.replacements.clear();
  st.injections.clear();
  Context& ctx = parser_.context();
  entity::Entities& entities = ctx.entities;
  const std::span<const uint8_t> data = message.entity_data->bytes();
  stream::SliceReader reader(data);
  const int32_t count = message.updated_entries.value_or(0);
  const bool vis_bits =
      parser_.wire_options().read_pvs_vis_bits && message.has_pvs_vis_bits_deprecated.value_or(0) != 0;
  const bool rewrite_wanted = interests_.contains(RewriteInterests::ENTITY_FIELDS);
  EntityOffer offer{rewriters_, ctx, st};

  // Track and rewrite decisions: the first false answer decides.
  auto process = [&](entity::Entity& entity, bool is_update) -> Status {
    // With no rewriter interested in entity fields, `track` stays true, so entities are still
    // decoded for post-state rewriters.
    bool track = true;
    bool rewrite = rewrite_wanted;
    for (RegisteredRewriter& r : rewriters_) {
      if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
      if (!r.rewriter->should_track_entity(ctx, is_update, entity)) {
        track = false;
        break;
      }
    }
    // Asked independently of `track`: an entity nobody tracks can still be rewritten.
    if (rewrite) {
      for (RegisteredRewriter& r : rewriters_) {
        if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
        if (!r.rewriter->should_rewrite_entity(ctx, is_update, entity)) {
          rewrite = false;
          break;
        }
      }
    }
    if (rewrite || track) return rewrite_fields(offer, reader, is_update, entity, track, rewrite);
    // Even an unwanted entity's fields must be read past, because the next entry starts right
    // after them.
    return skip_original_fields(st, reader, entity);
  };

  entity::EntityEntryReader entries_reader(reader, count, ctx.class_id_width, vis_bits);
  entity::EntityEntry entry;
  for (;;) {
    const entity::EntryRead read = entries_reader.next(entry);
    if (read == entity::EntryRead::Done) break;
    if (read == entity::EntryRead::Truncated) return truncated(entry.index);
    if (read == entity::EntryRead::IndexTooLarge) return EntityError::index_not_found(entry.index);
    const uint64_t index = entry.index;
    const uint32_t slot_index = static_cast<uint32_t>(index);
    if (entry.command == entity::EntryCommand::Leave) continue;
    if (entry.command == entity::EntryCommand::Delete) {
      entities.remove(slot_index);
      continue;
    }
    if (entry.command == entity::EntryCommand::Update) {
      // Such an entry carries no fields to process, so it is passed over before the occupied
      // check.
      if (entry.visibility_only) continue;
      entity::Entity& slot = entities.slot(slot_index);
      if (!slot.occupied())
        return ParserError::io("cannot decode update for uninitialized entity index " + std::to_string(index) +
                               " at demo tick " + std::to_string(ctx.tick));
      // While it is processed the entity is out of its slot, which reads as empty.
      entity::Entity entity = std::move(slot);
      slot = entity::Entity{};
      slot.entity_class = entity.entity_class;
      VANTORA_TRY(process(entity, true));
      // Reached only on success; if `process` fails, the slot stays empty.
      entities.slot(slot_index) = std::move(entity);
      continue;
    }
    VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const entity::Class> cls, ctx.classes.shared_by_id(entry.class_id));
    VANTORA_ASSIGN_OR_RETURN(const entity::FieldState* baseline,
                            ctx.baselines.baseline_state(static_cast<int32_t>(entry.class_id), *cls->serializer,
                                                         parser_.field_reader()));
    entity::Entity entity;
    // Copies the baseline, so this entity's own fields change the copy and not the state later
    // creates start from.
    entity.state = *baseline;
    entity.entity_class = cls;
    entity.index = slot_index;
    entity.serial = entry.serial;
    VANTORA_TRY(process(entity, false));
    // The entity enters the model only after its fields are processed, so rewriters asked about it
    // do not find it there yet.
    VANTORA_TRY(entities.create(slot_index, std::move(entity.entity_class), entry.serial, std::move(entity.state)));
  }

  bool changed = false;
  // Declared outside the block because `message` borrows these bytes until it is encoded at the
  // end.
  std::vector<uint8_t> rebuilt;
  if (!st.replacements.empty() || !st.injections.empty()) {
    VANTORA_ASSIGN_OR_RETURN(rebuilt, rewrite_entity_data(data, st));
    message.entity_data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(rebuilt));
    message.serialized_entities.reset();
    changed = true;
  }
  // Each rewriter sees the message as the ones before it left it.
  for (RegisteredRewriter& r : rewriters_) {
    if (!r.interests.contains(RewriteInterests::PACKET_ENTITIES_POST_STATE)) continue;
    VANTORA_ASSIGN_OR_RETURN(RewriteAction action, r.rewriter->rewrite_packet_entities_post_state(ctx, tick, message));
    // The return value can express only "unchanged" or "new bytes", so a drop has no way to reach
    // the caller.
    if (action.is_drop()) return ParserError::io("post-state PacketEntities rewriters cannot drop the message");
    if (action.is_modified()) {
      changed = true;
    } else if (action.is_replace()) {
      // The replacement bytes move into storage owned by the writer, so views the decoded message
      // holds into them outlive this iteration.
      const std::span<const uint8_t> kept = keep_bytes(action.take_bytes());
      VANTORA_TRY(proto::decode(kept, message));
      changed = true;
    }
  }
  if (!changed) return Out();
  return Out(proto::encode(message));
}

}  // namespace tessel::parser::demo::writer
