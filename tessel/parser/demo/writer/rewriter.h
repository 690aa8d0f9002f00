// DemoRewriter: the plug-in interface through which tools change a demo while the DemoWriter
// streams it, the records that cross it, and the shared cell that lets the tool keep its plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/entity/field/field_value.h"
#include "tessel/error.h"
#include "tessel/parser/demo/writer/rewrite_interests.h"
#include "tessel/parser/shared_cell.h"
#include "tessel/string_table/rewrite.h"

namespace tessel::entity {
struct Entity;
}
namespace tessel::proto {
struct CDemoStringTables;
struct CSvcMsgCreateStringTable;
struct CSvcMsgUpdateStringTable;
struct CSvcMsgPacketEntities;
}  // namespace tessel::proto
namespace tessel::parser {
class Context;
}

namespace tessel::parser::demo::writer {

using string_table::StringTableEntryUpdate;

// Answer of the message hooks. For the hooks that get read-only bytes, Modified counts as Keep.
class RewriteAction {
 public:
  enum class Kind : uint8_t {
    Keep,      // leave the message unchanged
    Modified,  // the editable message was changed in place; the writer encodes it anew
    Replace,   // bytes() is the message's new encoding (demo hook: the new payload, uncompressed)
    Drop,      // remove the frame (demo hooks) or the inner message (packet hooks)
  };

  static RewriteAction keep() { return RewriteAction(Kind::Keep); }
  static RewriteAction modified() { return RewriteAction(Kind::Modified); }
  static RewriteAction replace(std::vector<uint8_t> bytes) {
    RewriteAction a(Kind::Replace);
    a.bytes_ = std::move(bytes);
    return a;
  }
  static RewriteAction drop() { return RewriteAction(Kind::Drop); }

  Kind kind() const { return kind_; }
  bool is_keep() const { return kind_ == Kind::Keep; }
  bool is_modified() const { return kind_ == Kind::Modified; }
  bool is_replace() const { return kind_ == Kind::Replace; }
  bool is_drop() const { return kind_ == Kind::Drop; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take_bytes() { return std::move(bytes_); }

 private:
  explicit RewriteAction(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::vector<uint8_t> bytes_;
};

// One inner message of a packet, as rewrite_packet_messages edits the list.
struct PacketMessage {
  uint32_t message_type = 0;
  std::vector<uint8_t> data;  // the message's encoding

  static PacketMessage make(uint32_t type, std::vector<uint8_t> bytes) { return {type, std::move(bytes)}; }
  friend bool operator==(const PacketMessage&, const PacketMessage&) = default;
};

// A field that append_entity_fields adds: dotted field name and value.
using FieldInjection = std::pair<std::string, entity::FieldValue>;

// Every operation but interests() has a default that changes nothing, so a rewriter
// implements only the operations of its interests. The writer asks a rewriter only through
// the operations whose bit its interests hold. Arguments are lent for the call: `ctx` is the
// writer's embedded parser model as of the frame being processed, `tick` that frame's tick.
// An error returned by an operation ends the writer's run with that error.
class DemoRewriter {
 public:
  virtual ~DemoRewriter() = default;

  // Asked at registration; must return the same bits for the whole run.
  virtual RewriteInterests interests() const = 0;

  // DEMO_MESSAGE: every frame; command without the 0x40 flag, payload uncompressed.
  virtual Result<RewriteAction> rewrite_demo_message(const Context& ctx, uint32_t tick, uint32_t command,
                                                     std::span<const uint8_t> payload);
  // PACKET_MESSAGE: each inner message of every packet, as bytes.
  virtual Result<RewriteAction> rewrite_packet_message(const Context& ctx, uint32_t tick, uint32_t message_type,
                                                       std::span<const uint8_t> message);
  // PACKET_MESSAGES: the whole inner-message list of each packet; a completed call marks the
  // packet changed.
  virtual Status rewrite_packet_messages(const Context& ctx, uint32_t tick, std::vector<PacketMessage>& messages);
  // DEMO_STRING_TABLES: string-tables frames and the string tables of full packets.
  virtual Result<RewriteAction> rewrite_demo_string_tables(const Context& ctx, uint32_t tick,
                                                           proto::CDemoStringTables& message);
  // STRING_TABLE_ENTRIES: each entry of every decoded table; write back by setting `changed`.
  virtual Status rewrite_string_table_entry(const Context& ctx, uint32_t tick, std::string_view table_name,
                                            StringTableEntryUpdate& update);
  // SVC_CREATE_STRING_TABLE / SVC_UPDATE_STRING_TABLE: the decoded packet messages.
  virtual Result<RewriteAction> rewrite_svc_create_string_table(const Context& ctx, uint32_t tick,
                                                                proto::CSvcMsgCreateStringTable& message);
  virtual Result<RewriteAction> rewrite_svc_update_string_table(const Context& ctx, uint32_t tick,
                                                                proto::CSvcMsgUpdateStringTable& message);
  // PACKET_ENTITIES_POST_STATE: each packet-entities message after the model applied it.
  // Drop is refused (the run fails).
  virtual Result<RewriteAction> rewrite_packet_entities_post_state(const Context& ctx, uint32_t tick,
                                                                   proto::CSvcMsgPacketEntities& message);
  // ENTITY_FIELDS: a replacement for one decoded field (dotted name), or none.
  virtual std::optional<entity::FieldValue> replace_entity_field(const Context& ctx, bool is_update,
                                                                 const entity::Entity& entity,
                                                                 std::string_view field_name,
                                                                 const entity::FieldValue& current);
  // ENTITY_FIELDS: fields to add to a tracked, rewritten entity update.
  virtual std::vector<FieldInjection> append_entity_fields(const Context& ctx, bool is_update,
                                                           const entity::Entity& entity);
  // ENTITY_FIELDS: whether the entity's fields are offered; by default as should_track_entity.
  virtual bool should_rewrite_entity(const Context& ctx, bool is_update, const entity::Entity& entity);
  // ENTITY_FIELDS: whether the writer keeps the entity's decoded state.
  virtual bool should_track_entity(const Context& ctx, bool is_update, const entity::Entity& entity);
};

// A registered rewriter with the interests it declared at registration.
struct RegisteredRewriter {
  std::unique_ptr<DemoRewriter> rewriter;
  RewriteInterests interests;
};

// The writer's view of a rewriter held in a shared single-thread cell: every operation
// borrows the cell (interests shared, the others exclusively) for the length of the call, so
// holding a borrow through the tool's handle during the run, or calling back into the same
// rewriter from inside an operation, stops the program.
template <typename T>
class RewriterCell final : public DemoRewriter {
 public:
  explicit RewriterCell(std::shared_ptr<SharedCell<T>> cell) : cell_(std::move(cell)) {}

  RewriteInterests interests() const override { return cell_->borrow()->interests(); }
  Result<RewriteAction> rewrite_demo_message(const Context& ctx, uint32_t tick, uint32_t command,
                                             std::span<const uint8_t> payload) override {
    return call([&](T& r) { return r.rewrite_demo_message(ctx, tick, command, payload); });
  }
  Result<RewriteAction> rewrite_packet_message(const Context& ctx, uint32_t tick, uint32_t message_type,
                                               std::span<const uint8_t> message) override {
    return call([&](T& r) { return r.rewrite_packet_message(ctx, tick, message_type, message); });
  }
  Status rewrite_packet_messages(const Context& ctx, uint32_t tick, std::vector<PacketMessage>& messages) override {
    return call([&](T& r) { return r.rewrite_packet_messages(ctx, tick, messages); });
  }
  Result<RewriteAction> rewrite_demo_string_tables(const Context& ctx, uint32_t tick,
                                                   proto::CDemoStringTables& message) override {
    return call([&](T& r) { return r.rewrite_demo_string_tables(ctx, tick, message); });
  }
  Status rewrite_string_table_entry(const Context& ctx, uint32_t tick, std::string_view table_name,
                                    StringTableEntryUpdate& update) override {
    return call([&](T& r) { return r.rewrite_string_table_entry(ctx, tick, table_name, update); });
  }
  Result<RewriteAction> rewrite_svc_create_string_table(const Context& ctx, uint32_t tick,
                                                        proto::CSvcMsgCreateStringTable& message) override {
    return call([&](T& r) { return r.rewrite_svc_create_string_table(ctx, tick, message); });
  }
  Result<RewriteAction> rewrite_svc_update_string_table(const Context& ctx, uint32_t tick,
                                                        proto::CSvcMsgUpdateStringTable& message) override {
    return call([&](T& r) { return r.rewrite_svc_update_string_table(ctx, tick, message); });
  }
  Result<RewriteAction> rewrite_packet_entities_post_state(const Context& ctx, uint32_t tick,
                                                           proto::CSvcMsgPacketEntities& message) override {
    return call([&](T& r) { return r.rewrite_packet_entities_post_state(ctx, tick, message); });
  }
  std::optional<entity::FieldValue> replace_entity_field(const Context& ctx, bool is_update,
                                                         const entity::Entity& entity, std::string_view field_name,
                                                         const entity::FieldValue& current) override {
    return call([&](T& r) { return r.replace_entity_field(ctx, is_update, entity, field_name, current); });
  }
  std::vector<FieldInjection> append_entity_fields(const Context& ctx, bool is_update,
                                                   const entity::Entity& entity) override {
    return call([&](T& r) { return r.append_entity_fields(ctx, is_update, entity); });
  }
  bool should_rewrite_entity(const Context& ctx, bool is_update, const entity::Entity& entity) override {
    return call([&](T& r) { return r.should_rewrite_entity(ctx, is_update, entity); });
  }
  bool should_track_entity(const Context& ctx, bool is_update, const entity::Entity& entity) override {
    return call([&](T& r) { return r.should_track_entity(ctx, is_update, entity); });
  }

 private:
  template <typename F>
  auto call(F&& f) {
    ExclusiveBorrow borrow(*cell_);
    return f(cell_->value_unchecked());
  }

  std::shared_ptr<SharedCell<T>> cell_;
};

}  // namespace tessel::parser::demo::writer
