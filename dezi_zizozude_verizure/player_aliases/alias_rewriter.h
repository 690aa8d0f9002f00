// AliasRewriter: the demo-writer plug-in that gives aliased players (by SteamID64) a new
// display name in controller entities, "userinfo" entries, connect/name-change game events
// and end-of-match data, leaving every Steam ID and every other byte as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dezi_zizozude_verizure/player_aliases/alias_map.h"
#include "dezi_zizozude_verizure/player_aliases/message_edit.h"
#include "tessel/parser/demo/writer/rewriter.h"

namespace dezi::player_aliases {

namespace writer = tessel::parser::demo::writer;

struct AliasReport {
  std::set<std::string> players;  // decimal SteamID64s of aliased controllers met
  uint64_t replaced_fields = 0;
  uint64_t materialized_fields = 0;
  uint64_t userinfo_entries = 0;
  uint64_t end_match_entries = 0;
  uint64_t event_name_fields = 0;
  friend bool operator==(const AliasReport&, const AliasReport&) = default;
};

// The report as one line of compact JSON (no line break), members in field order.
std::string alias_report_json(const AliasReport& report);

class AliasRewriter final : public writer::DemoRewriter {
 public:
  struct EventDescriptor {
    std::string name;
    std::vector<std::string> keys;
  };

  explicit AliasRewriter(AliasMap aliases) : aliases_(std::move(aliases)) {}

  writer::RewriteInterests interests() const override;
  bool should_track_entity(const tessel::parser::Context& ctx, bool is_update,
                           const tessel::entity::Entity& entity) override;
  bool should_rewrite_entity(const tessel::parser::Context& ctx, bool is_update,
                             const tessel::entity::Entity& entity) override;
  std::optional<tessel::entity::FieldValue> replace_entity_field(const tessel::parser::Context& ctx, bool is_update,
                                                                 const tessel::entity::Entity& entity,
                                                                 std::string_view field_name,
                                                                 const tessel::entity::FieldValue& current) override;
  std::vector<writer::FieldInjection> append_entity_fields(const tessel::parser::Context& ctx, bool is_update,
                                                           const tessel::entity::Entity& entity) override;
  tessel::Result<writer::RewriteAction> rewrite_packet_message(const tessel::parser::Context& ctx, uint32_t tick,
                                                               uint32_t message_type,
                                                               std::span<const uint8_t> message) override;
  tessel::Status rewrite_string_table_entry(const tessel::parser::Context& ctx, uint32_t tick,
                                            std::string_view table_name,
                                            writer::StringTableEntryUpdate& update) override;

  const AliasReport& report() const { return report_; }
  const std::map<int32_t, uint64_t>& player_slots() const { return player_slots_; }
  const std::map<int32_t, EventDescriptor>& event_descriptors() const { return event_descriptors_; }

  // The message-level steps, usable without a parse context.
  tessel::Result<std::optional<Bytes>> rewrite_message(uint32_t message_type, std::span<const uint8_t> message);
  tessel::Status rewrite_userinfo(writer::StringTableEntryUpdate& update);

 private:
  // Nickname of the entity's m_steamID; records the player as found.
  const std::string* alias(const tessel::entity::Entity& entity);
  const std::string* nickname_of(uint64_t steam_id) const;

  tessel::Status read_event_list(std::span<const uint8_t> message);
  tessel::Result<std::optional<Bytes>> rewrite_game_event(std::span<const uint8_t> message);
  tessel::Result<std::optional<Bytes>> rewrite_end_of_match(std::span<const uint8_t> message);

  AliasReport report_;
  AliasMap aliases_;
  std::map<int32_t, EventDescriptor> event_descriptors_;
  std::map<int32_t, uint64_t> player_slots_;  // game user id -> SteamID64
  std::set<uint64_t> found_;                   // ids already in report_.players
};

}  // namespace dezi::player_aliases
