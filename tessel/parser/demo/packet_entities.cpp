// Packet entities (svc message 55): creates, updates and deletes entities by applying field
// deltas on top of the instance baselines, and reports each change to ENTITY_EVENTS observers.
#include <string>

#include "tessel/entity/entity_entries.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::parser {
namespace {

ParserError truncated(uint32_t index) {
  return ParserError::io("packet entities: entry for entity " + std::to_string(index) +
                         " runs past the end of the entity data");
}

}  // namespace

// Entry headers and field deltas alternate in one bit stream, so each delta has to be consumed
// exactly before the next header can be read. An error returns at once: entries handled before it
// stay applied, and the statistics at the end are not updated.
Status Parser::packet_entities(const proto::CSvcMsgPacketEntities& message) {
  std::span<const uint8_t> data = message.entity_data ? message.entity_data->bytes() : std::span<const uint8_t>();
  stream::SliceReader reader(data);
  const int32_t count = message.updated_entries.value_or(0);
  // The bits are expected only if both the wire settings and this message announce them; a wrong
  // choice would shift every later read.
  const bool vis_bits = wire_.read_pvs_vis_bits && message.has_pvs_vis_bits_deprecated.value_or(0) != 0;
  entity::Entities& entities = context_.entities;

  entity::EntityEntryReader entries_reader(reader, count, context_.class_id_width, vis_bits);
  entity::EntityEntry entry;
  for (;;) {
    // Any result other than these three means that entry is filled in and can be acted on.
    const entity::EntryRead read = entries_reader.next(entry);
    if (read == entity::EntryRead::Done) break;
    if (read == entity::EntryRead::Truncated) return truncated(static_cast<uint32_t>(entry.index));
    if (read == entity::EntryRead::IndexTooLarge) return EntityError::index_not_found(entry.index);
    const uint32_t slot = static_cast<uint32_t>(entry.index);
    switch (entry.command) {
      case entity::EntryCommand::Update: {
        // Such an entry has no field delta to read, so the state stays as it is and no observer is
        // told.
        if (entry.visibility_only) break;
        entity::Entity& e = entities.slot(slot);
        // Applying a delta to a slot nothing was created in means the stream is out of step;
        // everything read after it would be garbage.
        if (!e.occupied()) return EntityError::index_not_found(entry.index);
        // Writes into the live state in place, so observers below see the new values; if the read
        // fails, they are not called.
        VANTORA_TRY(field_reader_->read_fields(reader, e.serializer(), e.state));
        VANTORA_TRY(notify(Interests::ENTITY_EVENTS,
                          [&](Observer& o) { return o.on_entity(context_, EntityEvent::Updated, e); }));
        break;
      }
      case entity::EntryCommand::Create: {
        // Has to come first: it fills the slot with the baseline state, and the delta below
        // overwrites only the fields it carries. Observers are called after both steps and see the
        // complete entity.
        VANTORA_TRY(create_entity(slot, entry.class_id, entry.serial));
        entity::Entity& e = entities.slot(slot);
        VANTORA_TRY(field_reader_->read_fields(reader, e.serializer(), e.state));
        VANTORA_TRY(notify(Interests::ENTITY_EVENTS,
                          [&](Observer& o) { return o.on_entity(context_, EntityEvent::Created, e); }));
        break;
      }
      case entity::EntryCommand::Delete: {
        const entity::Entity& e = entities.slot(slot);
        // Runs before the removal so that observers can still read the entity's class and last
        // state.
        VANTORA_TRY(notify(Interests::ENTITY_EVENTS,
                          [&](Observer& o) { return o.on_entity(context_, EntityEvent::Deleted, e); }));
        entities.remove(slot);
        break;
      }
      // The entity stays in its slot with its state unchanged, and no event is sent.
      case entity::EntryCommand::Leave: break;
    }
  }

  ++entity_stats_.messages;
  // A negative count adds 0; cast directly, it would become a huge unsigned number.
  entity_stats_.entries += static_cast<uint64_t>(count > 0 ? count : 0);
  const uint64_t trailing = reader.bits_remaining();
  // Fewer than 8 bits can be mere padding to a full byte. With 5 bits left only the maximum can
  // change; with 12 the message is counted too.
  if (trailing >= 8) ++entity_stats_.messages_with_trailing_bits;
  if (trailing > entity_stats_.max_trailing_bits) entity_stats_.max_trailing_bits = trailing;
  return ok();
}

// Puts a new entity into the slot with its class's baseline as the starting state. An unknown
// class or a baseline that cannot be provided returns an error before the slot is touched.
Status Parser::create_entity(uint32_t index, uint32_t class_id, uint32_t serial) {
  VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const entity::Class> cls, context_.classes.shared_by_id(class_id));
  VANTORA_ASSIGN_OR_RETURN(
      const entity::FieldState* baseline,
      context_.baselines.baseline_state(static_cast<int32_t>(class_id), *cls->serializer, *field_reader_));
  // The copy shares the baseline's subtrees until the delta writes into them.
  entity::FieldState state = *baseline;
  // Moves cls away, so the baseline lookup that needs its serializer must come earlier.
  auto created = context_.entities.create(index, std::move(cls), serial, std::move(state));
  if (!created.has_value()) return std::move(created).error();
  return ok();
}

}  // namespace tessel::parser
