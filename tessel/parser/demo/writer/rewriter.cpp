/*
 * Supplies the do-nothing answers that a rewriter inherits for operations it does not override.
 * Message operations answer keep, list and entry operations succeed without touching their
 * argument, and field operations offer no replacement or addition. The two entity questions are
 * linked: rewriting asks tracking, which says yes.
 */
#include "tessel/parser/demo/writer/rewriter.h"

namespace tessel::parser::demo::writer {

Result<RewriteAction> DemoRewriter::rewrite_demo_message(const Context&, uint32_t, uint32_t,
                                                         std::span<const uint8_t>) {
  return RewriteAction::keep();
}

Result<RewriteAction> DemoRewriter::rewrite_packet_message(const Context&, uint32_t, uint32_t,
                                                           std::span<const uint8_t>) {
  return RewriteAction::keep();
}

Status DemoRewriter::rewrite_packet_messages(const Context&, uint32_t, std::vector<PacketMessage>&) { return ok(); }

Result<RewriteAction> DemoRewriter::rewrite_demo_string_tables(const Context&, uint32_t, proto::CDemoStringTables&) {
  return RewriteAction::keep();
}

// Leaves update.changed as it came, so a call that reaches this default writes nothing back.
Status DemoRewriter::rewrite_string_table_entry(const Context&, uint32_t, std::string_view, StringTableEntryUpdate&) {
  return ok();
}

Result<RewriteAction> DemoRewriter::rewrite_svc_create_string_table(const Context&, uint32_t,
                                                                    proto::CSvcMsgCreateStringTable&) {
  return RewriteAction::keep();
}

Result<RewriteAction> DemoRewriter::rewrite_svc_update_string_table(const Context&, uint32_t,
                                                                    proto::CSvcMsgUpdateStringTable&) {
  return RewriteAction::keep();
}

Result<RewriteAction> DemoRewriter::rewrite_packet_entities_post_state(const Context&, uint32_t,
                                                                       proto::CSvcMsgPacketEntities&) {
  return RewriteAction::keep();
}

std::optional<entity::FieldValue> DemoRewriter::replace_entity_field(const Context&, bool, const entity::Entity&,
                                                                     std::string_view, const entity::FieldValue&) {
  return std::nullopt;
}

std::vector<FieldInjection> DemoRewriter::append_entity_fields(const Context&, bool, const entity::Entity&) {
  return {};
}

// The call is virtual, so a rewriter that overrides only should_track_entity also narrows which
// entities are offered for rewriting. Behind a RewriterCell it runs on the held rewriter itself,
// not through the cell, and so takes no second borrow.
bool DemoRewriter::should_rewrite_entity(const Context& ctx, bool is_update, const entity::Entity& entity) {
  return should_track_entity(ctx, is_update, entity);
}

// Accepts every entity, so a rewriter interested in a few should override this to limit the state
// kept.
bool DemoRewriter::should_track_entity(const Context&, bool, const entity::Entity&) { return true; }

}  // namespace tessel::parser::demo::writer
