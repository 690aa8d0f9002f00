// PropController: the first pass's registry of props. While the send tables are read it
// gives every value leaf of the interesting classes a dotted prop path, a PropId and
// should_parse, records the props the caller asked for (PropInfo), remembers the ids of 53
// well-known fields (SpecialPropIds) and the element-id bases of array-like props; the custom
// props (computed values, buttons, tick/steamid/name) are added after the last serializer.
// Built by the first pass, then read-only: the second pass and the collectors share it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/prop_categories.h"
#include "kestrix/parser/first_pass/prop_ids.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {
struct ClassNodes;
}

namespace kestrix::first_pass {

// One wanted prop.
struct PropInfo {
  std::string prop_name;           // the key name
  std::string prop_friendly_name;  // the caller's name for it (name map), else the key name
  PropId prop_id = 0;
  bool is_player_prop = false;
  PropCategory prop_category = PropCategory::Custom;
  friend bool operator==(const PropInfo&, const PropInfo&) = default;
};

// Slots of the well-known fields, in order (see kSpecialPropKeys in the source).
inline constexpr size_t kSpecialPropCount = 53;
struct SpecialPropIds {
  std::array<std::optional<PropId>, kSpecialPropCount> ids{};
  std::optional<PropId> operator[](size_t slot) const { return ids[slot]; }
};
// Slots of the special ids the second pass and the collectors read.
namespace SpecialProp {
inline constexpr size_t kControllerTeamNum = 0;      // CCSPlayerController.m_iTeamNum
inline constexpr size_t kControllerPlayerName = 1;   // CCSPlayerController.m_iszPlayerName
inline constexpr size_t kControllerSteamId = 2;      // CCSPlayerController.m_steamID
inline constexpr size_t kControllerPlayerPawn = 3;   // CCSPlayerController.m_hPlayerPawn
inline constexpr size_t kPawnTeamNum = 4;            // CCSPlayerPawn.m_iTeamNum
inline constexpr size_t kTeamTeamNum = 6;            // CCSTeam.m_iTeamNum
inline constexpr size_t kPawnCellX = 7;              // CCSPlayerPawn...m_cellX (then Y, Z)
inline constexpr size_t kPawnVecX = 10;              // CCSPlayerPawn...m_vecX (then Y, Z)
inline constexpr size_t kPawnActiveWeapon = 13;      // CCSPlayer_WeaponServices.m_hActiveWeapon
inline constexpr size_t kItemDefinitionIndex = 14;
inline constexpr size_t kItemIdHigh = 15;
inline constexpr size_t kItemIdLow = 16;
inline constexpr size_t kAccountId = 17;
inline constexpr size_t kEntityQuality = 18;
inline constexpr size_t kFallbackStatTrak = 19;
inline constexpr size_t kGrenadeVecX = 20;           // CBodyComponentBaseAnimGraph.m_vecX (then Y, Z)
inline constexpr size_t kGrenadeCellX = 23;          // CBodyComponentBaseAnimGraph.m_cellX (then Y, Z)
inline constexpr size_t kOwnerId = 26;               // m_nOwnerId (weapons and grenades)
inline constexpr size_t kButtonDownMaskPrev = 27;
inline constexpr size_t kEyeAngles = 28;
inline constexpr size_t kOriginalOwnerXuidLow = 29;
inline constexpr size_t kOriginalOwnerXuidHigh = 30;
inline constexpr size_t kPawnLifeState = 31;
inline constexpr size_t kOwnerEntity = 32;
inline constexpr size_t kPawnCharacterDefIndex = 33;  // CCSPlayerController.m_nPawnCharacterDefIndex
inline constexpr size_t kTotalRoundsPlayed = 34;
inline constexpr size_t kRoundWinReason = 35;
inline constexpr size_t kRoundStartCount = 36;
inline constexpr size_t kRoundEndCount = 37;
inline constexpr size_t kMatchEndCount = 38;
inline constexpr size_t kCustomName = 47;
inline constexpr size_t kGroundEntity = 48;
}  // namespace SpecialProp

// The key name matched by a slot and whether it is a weapon slot; nullptr for the slots the
// first pass never sets (40 to 45).
struct SpecialPropKey {
  const char* key;
  bool weapon;
};
const SpecialPropKey& special_prop_key(size_t slot);

// A field path as path_to_name keys it: the components in seven slots, the rest 0.
using PropPathKey = std::array<int32_t, 7>;

class PropController {
 public:
  PropController() = default;
  // Stores the containers and flags; velocity_events = velocity && events_wanted.
  PropController(std::vector<std::string> wanted_player_props, std::vector<std::string> other_props,
                 std::map<std::string, second_pass::Variant> prop_state_map,
                 std::map<std::string, std::string> name_map, bool velocity, bool events_wanted, bool grenade_a,
                 bool grenade_b);

  // Registers every value below the top fields of `table` under `prefix` and writes each
  // one's full name, prop id and should_parse into the table. MalformedMessage when a
  // value's path has more than seven components.
  Status walk_serializer_fields(second_pass::ClassNodes& table, const std::string& prefix);
  // Registers one value at `path`: its id (returned; the leaf's, element bases included),
  // special ids, wanted props and element bases. MalformedMessage for a path over seven
  // components.
  Result<PropId> register_field_prop(const std::string& full_name, const std::vector<uint32_t>& path);
  // Buttons, computed props and the bookkeeping props, after the last serializer. Never fails.
  void register_custom_props();
  // The controller another request would have got from the same walk: this one's ids, names,
  // special ids and element bases, with the request's wanted props, other props, prop states
  // and names, its prop infos and states made in walk order, then its custom props.
  PropController with_request(std::vector<std::string> wanted_player_props, std::vector<std::string> other_props,
                              std::map<std::string, second_pass::Variant> prop_state_map,
                              std::map<std::string, std::string> name_map, bool velocity, bool events_wanted,
                              bool grenade_a, bool grenade_b) const;

  const std::vector<std::string>& wanted_player_props() const { return wanted_player_props_; }
  std::vector<std::string>& mutable_wanted_player_props() { return wanted_player_props_; }
  const std::vector<uint32_t>& unused_ids() const { return unused_ids_; }
  const std::vector<PropInfo>& prop_infos() const { return prop_infos_; }
  std::vector<PropInfo>& mutable_prop_infos() { return prop_infos_; }
  const std::vector<std::string>& other_props() const { return other_props_; }
  const std::vector<std::pair<PropInfo, second_pass::Variant>>& prop_states() const { return prop_states_; }
  const SpecialPropIds& special_ids() const { return special_ids_; }
  const std::unordered_map<std::string, PropId>& name_to_id() const { return name_to_id_; }
  const std::unordered_map<PropId, std::string>& id_to_name() const { return id_to_name_; }
  const std::map<std::string, std::string>& name_map() const { return name_map_; }
  const std::map<PropPathKey, std::string>& path_to_name() const { return path_to_name_; }
  const std::map<std::string, second_pass::Variant>& prop_state_map() const { return prop_state_map_; }
  PropId next_prop_id() const { return next_prop_id_; }
  bool velocity_events() const { return velocity_events_; }
  bool velocity_wanted() const { return velocity_wanted_; }
  bool grenade_flag_a() const { return grenade_flag_a_; }
  bool grenade_flag_b() const { return grenade_flag_b_; }

 private:
  // The steps of the walk that make or change prop infos, in walk order, so that another
  // request's infos can be made without walking again: the first leaf of a key with a
  // category, and an element base given to the infos of a name.
  struct Registration {
    std::string name;  // the key, or the name whose infos take the element base
    PropId id = 0;
    PropCategory category = PropCategory::Custom;
    bool element_base = false;
    bool or_friendly = false;  // element bases: infos whose friendly name matches too
  };

  Status walk_fields(second_pass::ClassNodes& table, uint32_t first, uint32_t count, const std::string& prefix,
                     std::vector<uint32_t>& path);
  // Registers the value at node `index` of `table` and writes its annotations there.
  Status register_node(second_pass::ClassNodes& table, uint32_t index, const std::string& full_name,
                       const std::vector<uint32_t>& path);
  std::string friendly_name(const std::string& key) const;
  bool wanted(const std::string& key) const;
  void set_element_id(const std::string& key, PropId id, std::string_view name, bool or_friendly);
  void add_request_infos(const std::string& key, PropId id, PropCategory category);
  void set_element_infos(std::string_view name, PropId id, bool or_friendly);

  std::vector<std::string> wanted_player_props_;
  std::vector<uint32_t> unused_ids_;  // created empty; left to the later stages
  std::vector<PropInfo> prop_infos_;
  std::vector<std::string> other_props_;
  std::vector<std::pair<PropInfo, second_pass::Variant>> prop_states_;
  SpecialPropIds special_ids_;
  std::unordered_map<std::string, PropId> name_to_id_;
  std::unordered_map<PropId, std::string> id_to_name_;
  std::map<std::string, std::string> name_map_;
  std::unordered_map<std::string, PropId> unused_map_;  // created empty; left to the later stages
  std::map<PropPathKey, std::string> path_to_name_;
  std::map<std::string, second_pass::Variant> prop_state_map_;
  std::vector<Registration> registrations_;
  PropId next_prop_id_ = kFirstFieldPropId;
  bool velocity_events_ = false;
  bool velocity_wanted_ = false;
  bool grenade_flag_a_ = false;
  bool grenade_flag_b_ = false;
};

// Whether the class of a full name (text before the first ".") is a weapon class.
bool is_weapon_class(std::string_view full_name);
// The key name: a weapon prop without its class, otherwise the full name.
std::string prop_key_name(std::string_view full_name);

}  // namespace kestrix::first_pass
