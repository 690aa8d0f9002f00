/*
 * Follows a demo as a parser observer and turns entity state into columns of player and sky
 * values. Each packet-entities message first refreshes the pawn-to-player records, which persist
 * between messages, and then stages rows read from the current entities. The frame's command
 * callback, arriving last, appends the staged rows to the columns or discards them, and empties
 * the staging either way. Fields are found through a cached lookup by name suffix; a value that
 * can't be read becomes null, except that is_alive becomes false.
 */
#include "kestrix/module/tests/reference_tick_rows.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <optional>
#include <variant>

#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "tessel/entity/entity.h"
#include "tessel/parser/context.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/demo_frame.h"

namespace kestrix::module {
namespace {

using nlohmann::json;
using tessel::entity::Entity;
using tessel::entity::FieldValue;

// The low 14 bits of a handle are the entity's slot: 0x18005 & 0x3FFF = 5. All 14 bits set means
// no entity.
constexpr uint32_t kEntityIndexMask = 0x3FFF;

// The value of the entity's field whose dotted name is `name` or ends with "." + `name`. The
// full name is looked up once per class (a class's field list is its serializer's).
const FieldValue* field(const Entity& e, std::string_view name) {
  // Misses are cached too, as an empty full name, so a class without the field is searched only
  // once.
  static std::map<std::pair<std::string, std::string>, std::string> full_names;
  auto key = std::make_pair(e.entity_class->name, std::string(name));
  auto found = full_names.find(key);
  if (found == full_names.end()) {
    std::string full_name;
    for (const auto& f : e.fields()) {
      const std::string_view full = f.name;
      // The dot test keeps a name from matching the tail of a longer one: "m_iHealth" fits
      // "a.m_iHealth" but not "am_iHealth". The strict size test comes first so that the index
      // can't wrap below zero. The first match in field order wins.
      if (full == name ||
          (full.size() > name.size() && full.ends_with(name) && full[full.size() - name.size() - 1] == '.')) {
        full_name = f.name;
        break;
      }
    }
    found = full_names.emplace(std::move(key), std::move(full_name)).first;
  }
  if (found->second.empty()) return nullptr;
  auto value = e.get_property(found->second);
  return value.has_value() ? *value : nullptr;
}

// Strings, arrays and other non-arithmetic alternatives give nullopt. A double holds integers
// exactly only up to 2^53, so steamids and sky material handles bypass this function and are read
// as uint64_t.
std::optional<double> number(const FieldValue* v) {
  if (v == nullptr) return std::nullopt;
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(x)>>) {
          return static_cast<double>(x);
        } else {
          return std::nullopt;
        }
      },
      v->storage());
}

// Numbers become JSON floating-point values, so a health of 100 is stored as 100.0.
json number_or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

const Entity* entity_at(const tessel::parser::Context& ctx, uint32_t index) {
  if (index >= tessel::entity::Entities::kSlotCount) return nullptr;
  const Entity& e = ctx.entities.slot(index);
  return e.occupied() ? &e : nullptr;
}

// The world position on one axis: cell x 512 - 16384 + offset, in single precision.
json coordinate(const Entity* pawn, char axis) {
  if (pawn == nullptr) return nullptr;
  const auto cell = number(field(*pawn, std::string("m_cell") + axis));
  const auto offset = number(field(*pawn, std::string("m_vec") + axis));
  if (!cell || !offset) return nullptr;
  // Cell 34 with offset 100.5 gives 34 * 512 - 16384 + 100.5 = 1124.5. Widening to double comes
  // last, so the rounding is that of float.
  return static_cast<double>(static_cast<float>(*cell) * 512.0f - 16384.0f + static_cast<float>(*offset));
}

// Follows pawn, weapon handle, weapon entity, definition index and name; a break anywhere in that
// chain gives null.
json weapon_name(const tessel::parser::Context& ctx, const Entity* pawn) {
  const auto handle = pawn ? number(field(*pawn, "m_hActiveWeapon")) : std::nullopt;
  if (!handle) return nullptr;
  const Entity* weapon = entity_at(ctx, static_cast<uint32_t>(*handle) & kEntityIndexMask);
  const auto definition = weapon ? number(field(*weapon, "m_iItemDefinitionIndex")) : std::nullopt;
  if (!definition) return nullptr;
  const auto name = id_names::lookup_id_name(id_names::kWeaponNames,
                                                          static_cast<uint32_t>(*definition));
  return name ? json(std::string(*name)) : json(nullptr);
}

}  // namespace

tessel::parser::Interests ReferenceTickRows::interests() const {
  using tessel::parser::Interests;
  return Interests::ENTITY_STATE | Interests::SVC_MESSAGE | Interests::DEMO_MESSAGE;
}

tessel::parser::CallbackResult ReferenceTickRows::on_svc_message(const tessel::parser::Context& ctx, uint32_t type,
                                                                 std::span<const uint8_t>) {
  if (type != tessel::proto::svc_PacketEntities) return {};
  // Records go first, so a player who appears in this message already gets a row from it.
  update_records(ctx);
  stage_rows(ctx);
  return {};
}

// A frame's messages come before the frame's own callback: its rows are kept or dropped here.
tessel::parser::CallbackResult ReferenceTickRows::on_demo_command(const tessel::parser::Context&, uint32_t command,
                                                                  std::span<const uint8_t>) {
  if (command == tessel::stream::kDemPacket || command == tessel::stream::kDemSignonPacket) {
    for (json& row : staged_) {
      // Indexing a missing key creates a null, which push_back turns into an array. Rows of one
      // kind all carry the same keys, so their columns stay equally long.
      for (auto& [key, value] : row.items()) columns_[key].push_back(std::move(value));
    }
    for (json& row : staged_sky_) {
      for (auto& [key, value] : row.items()) sky_columns_[key].push_back(std::move(value));
    }
  }
  // Cleared after every command, so rows of a dropped frame can't leak into the next one.
  staged_.clear();
  staged_sky_.clear();
  return {};
}

void ReferenceTickRows::update_records(const tessel::parser::Context& ctx) {
  for (const Entity& e : ctx.entities.iter()) {
    if (e.entity_class->name != "CCSPlayerController") continue;
    const FieldValue* steamid_field = field(e, "m_steamID");
    const auto* steamid = steamid_field ? std::get_if<uint64_t>(&steamid_field->storage()) : nullptr;
    const auto handle = number(field(e, "m_hPlayerPawn"));
    const auto team = number(field(e, "m_iTeamNum"));
    // A missing team is accepted; only a team known to be 1 is skipped. A skipped controller
    // leaves its earlier record untouched.
    if (steamid == nullptr || *steamid == 0 || !handle || (team && *team == 1)) continue;
    const uint32_t pawn = static_cast<uint32_t>(*handle) & kEntityIndexMask;
    if (pawn == kEntityIndexMask) continue;
    // Keeps one record per steamid. If a player moves from pawn 5 to pawn 9, entry 5 goes before
    // entry 9 is written, and the write replaces whoever held pawn 9.
    std::erase_if(records_, [&](const auto& entry) { return entry.second.steamid == *steamid; });
    const FieldValue* name = field(e, "m_iszPlayerName");
    const auto* text = name ? std::get_if<std::string>(&name->storage()) : nullptr;
    records_[pawn] = Record{*steamid, text ? json(*text) : json(nullptr)};
  }
}

void ReferenceTickRows::stage_rows(const tessel::parser::Context& ctx) {
  // Collected in a full pass before any player row is built, because every row carries it and the
  // rules entity may sit in any slot.
  std::optional<double> phase;
  for (const Entity& e : ctx.entities.iter()) {
    const std::string& class_name = e.entity_class->name;
    if (class_name.ends_with("CSGameRulesProxy")) {
      phase = number(field(e, "m_gamePhase"));
    } else if (class_name == "CEnvSky") {
      const FieldValue* handle = field(e, "m_hSkyMaterial");
      const auto* value = handle ? std::get_if<uint64_t>(&handle->storage()) : nullptr;
      staged_sky_.push_back({{"tick", ctx.tick}, {"index", e.index}, {"handle", value ? json(*value) : json(nullptr)}});
    }
  }
  // A record whose pawn slot is empty still yields a row, with its steamid and name but null pawn
  // values.
  for (const auto& [pawn_index, record] : records_) {
    const Entity* pawn = entity_at(ctx, pawn_index);
    const auto life_state = pawn ? number(field(*pawn, "m_lifeState")) : std::nullopt;
    const FieldValue* eyes = pawn ? field(*pawn, "m_angEyeAngles") : nullptr;
    const auto* angles = eyes ? std::get_if<std::array<float, 3>>(&eyes->storage()) : nullptr;
    json row = json::object();
    row["tick"] = ctx.tick;
    row["steamid"] = record.steamid;
    row["name"] = record.name;
    row["X"] = coordinate(pawn, 'X');
    row["Y"] = coordinate(pawn, 'Y');
    row["Z"] = coordinate(pawn, 'Z');
    row["health"] = number_or_null(pawn ? number(field(*pawn, "m_iHealth")) : std::nullopt);
    row["team_num"] = number_or_null(pawn ? number(field(*pawn, "m_iTeamNum")) : std::nullopt);
    row["is_alive"] = life_state.has_value() && *life_state == 0;
    // The angles are ordered pitch, yaw: element 1 is the yaw and element 0 the pitch.
    row["yaw"] = angles ? json(static_cast<double>((*angles)[1])) : json(nullptr);
    row["pitch"] = angles ? json(static_cast<double>((*angles)[0])) : json(nullptr);
    row["active_weapon_name"] = weapon_name(ctx, pawn);
    row["game_phase"] = number_or_null(phase);
    staged_.push_back(std::move(row));
  }
}

}  // namespace kestrix::module
