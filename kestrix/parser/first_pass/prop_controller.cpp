/*
 * Gives the value leaves of serializer trees their prop ids and key names, and builds from them
 * the list of props a request wants. The tree walk goes down node by node, joining serializer
 * names into a dotted name, and hands each leaf to the registration step, whose returned id is
 * written back into the node. Registration also logs the steps that affected the wanted props, so
 * the same walk can be replayed for a different request without the tree. The request must be
 * stored before the walk, because the first leaf of a key decides whether it gets wanted entries.
 */
#include "kestrix/parser/first_pass/prop_controller.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "kestrix/parser/second_pass/fields/field_nodes.h"

namespace kestrix::first_pass {
namespace {

// The position in this table is the slot number, so the order must agree with the SpecialProp
// constants in the header; an entry put in the middle would shift every slot after it. The flag
// selects the key form: true means the key has lost its class, as "m_iItemIDLow" has.
// "CBasePlayerWeapon.m_nOwnerId" carries false because "Player" in its class keeps it from
// counting as a weapon.
constexpr SpecialPropKey kSpecialPropKeys[kSpecialPropCount] = {
    {"CCSPlayerController.m_iTeamNum", false},
    {"CCSPlayerController.m_iszPlayerName", false},
    {"CCSPlayerController.m_steamID", false},
    {"CCSPlayerController.m_hPlayerPawn", false},
    {"CCSPlayerPawn.m_iTeamNum", false},
    {"CBasePlayerWeapon.m_nOwnerId", false},
    {"CCSTeam.m_iTeamNum", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_cellX", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_cellY", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_cellZ", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_vecX", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_vecY", false},
    {"CCSPlayerPawn.CBodyComponentBaseAnimGraph.m_vecZ", false},
    {"CCSPlayerPawn.CCSPlayer_WeaponServices.m_hActiveWeapon", false},
    {"m_iItemDefinitionIndex", true},
    {"m_iItemIDHigh", true},
    {"m_iItemIDLow", true},
    {"m_iAccountID", true},
    {"m_iEntityQuality", true},
    {"m_nFallbackStatTrak", true},
    {"CBodyComponentBaseAnimGraph.m_vecX", true},
    {"CBodyComponentBaseAnimGraph.m_vecY", true},
    {"CBodyComponentBaseAnimGraph.m_vecZ", true},
    {"CBodyComponentBaseAnimGraph.m_cellX", true},
    {"CBodyComponentBaseAnimGraph.m_cellY", true},
    {"CBodyComponentBaseAnimGraph.m_cellZ", true},
    {"m_nOwnerId", true},
    {"CCSPlayerPawn.CCSPlayer_MovementServices.m_nButtonDownMaskPrev", false},
    {"CCSPlayerPawn.m_angEyeAngles", false},
    {"m_OriginalOwnerXuidLow", true},
    {"m_OriginalOwnerXuidHigh", true},
    {"CCSPlayerPawn.m_lifeState", false},
    {"m_hOwnerEntity", true},
    {"CCSPlayerController.m_nPawnCharacterDefIndex", false},
    {"CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed", false},
    {"CCSGameRulesProxy.CCSGameRules.m_eRoundWinReason", false},
    {"CCSGameRulesProxy.CCSGameRules.m_nRoundStartCount", false},
    {"CCSGameRulesProxy.CCSGameRules.m_nRoundEndCount", false},
    {"CCSGameRulesProxy.CCSGameRules.m_nMatchEndCount", false},
    {"m_bIsIncGrenade", true},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {nullptr, false},
    {"CCSPlayerPawn.m_bInBuyZone", false},
    {"m_szCustomName", true},
    {"CCSPlayerPawn.m_hGroundEntity", false},
    {"m_vInitialPosition", true},
    {"m_vInitialVelocity", true},
    {"m_vSmokeDetonationPos", true},
    {"m_nBounces", true},
};

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// True when the field is the whole name or its last dotted component: "A.m_firePositions" matches
// "m_firePositions", "A.xm_firePositions" does not. The size test comes first so that the index of
// the character before the field cannot wrap below zero.
bool named(std::string_view full_name, std::string_view field) {
  return full_name == field || (full_name.size() > field.size() && full_name.ends_with(field) &&
                                full_name[full_name.size() - field.size() - 1] == '.');
}

// A full name, compared exactly, and the id its leaf gets instead of the running one. Only the
// returned leaf id changes; the name map and the wanted entries keep the ordinary id.
struct PurchaseBase {
  std::string_view full_name;
  PropId base;
};
constexpr PurchaseBase kPurchaseBases[] = {
    {"CCSPlayerPawn.CCSPlayer_ActionTrackingServices.WeaponPurchaseCount_t.m_nCount", kPurchaseCountBase},
    {"CCSPlayerPawn.CCSPlayer_BuyServices.SellbackPurchaseEntry_t.m_unDefIdx", kSellbackDefinitionBase},
    {"CCSPlayerPawn.CCSPlayer_BuyServices.SellbackPurchaseEntry_t.m_nCost", kSellbackCostBase},
    {"CCSPlayerPawn.CCSPlayer_BuyServices.SellbackPurchaseEntry_t.m_hItem", kSellbackItemBase},
    {"CCSPlayerPawn.CCSPlayer_ActionTrackingServices.WeaponPurchaseCount_t.m_nItemDefIndex", kPurchaseDefinitionBase},
};

// The slot of a key name, separately for weapon and other classes (built once).
std::optional<size_t> special_slot(std::string_view key, bool weapon) {
  using SlotMap = std::unordered_map<std::string_view, size_t>;
  // Two maps keep the weapon and non-weapon keys apart, so a bare weapon key can't match a key of
  // another class. The views stay valid because they point at string literals.
  static const std::array<SlotMap, 2> maps = [] {
    std::array<SlotMap, 2> m;
    for (size_t slot = 0; slot < kSpecialPropCount; ++slot) {
      const SpecialPropKey& k = kSpecialPropKeys[slot];
      if (k.key != nullptr) m[k.weapon ? 1 : 0].emplace(k.key, slot);
    }
    return m;
  }();
  const SlotMap& map = maps[weapon ? 1 : 0];
  auto it = map.find(key);
  return it == map.end() ? std::nullopt : std::optional(it->second);
}

// Cuts only the first component, so "CAK47.A.m_x" becomes "A.m_x" and the same field of different
// weapon classes shares one key and one id. A weapon name without a dot gives an empty key.
std::string key_name(std::string_view full_name, bool weapon) {
  if (!weapon) return std::string(full_name);
  const size_t dot = full_name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(full_name.substr(dot + 1));
}

}  // namespace

// The slot is not range-checked: it must be below kSpecialPropCount.
const SpecialPropKey& special_prop_key(size_t slot) { return kSpecialPropKeys[slot]; }

// Judges the text before the first dot, so "CCSPlayerPawn.CCSPlayer_WeaponServices.m_iAmmo" is no
// weapon although "Weapon" occurs later in it. "Player" in the class rules out the first and last
// groups of words, but not the middle list. The matching is case-sensitive.
bool is_weapon_class(std::string_view full_name) {
  const std::string_view c = full_name.substr(0, full_name.find('.'));
  const bool player = has(c, "Player");
  if ((has(c, "Weapon") || has(c, "AK")) && !player) return true;
  for (std::string_view w : {"Knife", "CDEagle", "C4", "Molo", "Inc", "Infer"})
    if (has(c, w)) return true;
  return (has(c, "Projectile") || has(c, "Grenade") || has(c, "Flash")) && !player;
}

std::string prop_key_name(std::string_view full_name) { return key_name(full_name, is_weapon_class(full_name)); }

// Wanted entries are made later, as leaves are registered. Changing the wanted lists after a key
// has been seen adds no entry for that key.
PropController::PropController(std::vector<std::string> wanted_player_props, std::vector<std::string> other_props,
                               std::map<std::string, second_pass::Variant> prop_state_map,
                               std::map<std::string, std::string> name_map, bool velocity, bool events_wanted,
                               bool grenade_a, bool grenade_b)
    : wanted_player_props_(std::move(wanted_player_props)),
      other_props_(std::move(other_props)),
      name_map_(std::move(name_map)),
      prop_state_map_(std::move(prop_state_map)),
      velocity_events_(velocity && events_wanted),
      velocity_wanted_(velocity),
      grenade_flag_a_(grenade_a),
      grenade_flag_b_(grenade_b) {}

std::string PropController::friendly_name(const std::string& key) const {
  auto it = name_map_.find(key);
  return it == name_map_.end() ? key : it->second;
}

bool PropController::wanted(const std::string& key) const { return contains(wanted_player_props_, key); }

Status PropController::walk_serializer_fields(second_pass::ClassNodes& table, const std::string& prefix) {
  std::vector<uint32_t> path;
  return walk_fields(table, table.top_first, table.top_count, prefix, path);
}

Status PropController::register_node(second_pass::ClassNodes& table, uint32_t index, const std::string& full_name,
                                     const std::vector<uint32_t>& path) {
  // On failure the node is left untouched. The id stored is the leaf's, which for element bases
  // and a few fixed fields differs from the one counted up for its key.
  VANTORA_ASSIGN_OR_RETURN(const PropId id, register_field_prop(full_name, path));
  second_pass::FieldNode& node = table.nodes[index];
  node.prop_id = id;
  node.should_parse = true;
  table.sources[index].full_name = full_name;
  return ok();
}

Status PropController::walk_fields(second_pass::ClassNodes& table, uint32_t first, uint32_t count,
                                   const std::string& prefix, std::vector<uint32_t>& path) {
  using K = second_pass::FieldNodeKind;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = first + i;
    const second_pass::FieldNode f = table.nodes[at];
    // The path holds positions within each group, not node indices: with first = 40 and i = 2 the
    // node is 42 and the component is 2.
    path.push_back(i);
    Status status;
    switch (f.kind) {
      case K::Value: status = register_node(table, at, prefix + "." + table.name_of(table.nodes[at]), path); break;
      case K::Array:
      case K::Vector: {
        // One node describes all elements, so a container of plain values is registered once, at
        // the container's own path with no element index. An Array whose element is not a plain
        // value registers nothing.
        const second_pass::FieldNode e = table.nodes[f.first];
        if (e.kind == K::Value) {
          status = register_node(table, f.first, prefix + "." + table.name_of(table.nodes[f.first]), path);
        } else if (f.kind == K::Vector && e.kind == K::Serializer) {
          // Registers the direct values of the element under the prefix without the serializer's
          // name. The walk below then reaches the same nodes by the same paths with the longer
          // name, and being later, its id, full name and path entry are the ones that stay on
          // them. Swapping the two would change which names the nodes end up with.
          for (uint32_t j = 0; j < e.count && status.has_value(); ++j) {
            if (table.nodes[e.first + j].kind != K::Value) continue;
            path.push_back(j);
            status = register_node(table, e.first + j, prefix + "." + table.name_of(table.nodes[e.first + j]), path);
            path.pop_back();
          }
          // The element serializer is walked with the vector's own position in its path, so
          // its leaves are keyed apart from the vector's siblings.
          if (status.has_value())
            status = walk_fields(table, e.first, e.count, prefix + "." + *table.sources[f.first].serializer_name, path);
        }
        break;
      }
      case K::Serializer:
      case K::Pointer:
        // The name grows by the serializer's name, not the field's, which is how names like
        // "CCSPlayerPawn.CCSPlayer_WeaponServices.m_iAmmo" arise. These nodes must have a
        // serializer name, since it is dereferenced unchecked.
        status = walk_fields(table, f.first, f.count, prefix + "." + *table.sources[at].serializer_name, path);
        break;
    }
    path.pop_back();
    VANTORA_TRY(status);
  }
  return ok();
}

// Unlike a plain change of leaf id, this also redirects the key in the name map, so a later leaf
// with this key starts from the base. The step is logged even if no entry matches now, because
// another request may have one.
void PropController::set_element_id(const std::string& key, PropId id, std::string_view name, bool or_friendly) {
  name_to_id_[key] = id;
  registrations_.push_back({std::string(name), id, PropCategory::Custom, true, or_friendly});
  set_element_infos(name, id, or_friendly);
}

// Touches only entries that already exist, so its place among the registrations matters.
void PropController::set_element_infos(std::string_view name, PropId id, bool or_friendly) {
  for (PropInfo& info : prop_infos_) {
    if (info.prop_name == name || (or_friendly && info.prop_friendly_name == name)) info.prop_id = id;
  }
}

// A key in both lists gets two entries, one flagged as player prop and one not. A repeated name
// within one list adds nothing, as each list is only tested for membership.
void PropController::add_request_infos(const std::string& key, PropId id, PropCategory category) {
  const std::string friendly = friendly_name(key);
  if (wanted(key)) prop_infos_.push_back({key, friendly, id, true, category});
  if (contains(other_props_, key)) prop_infos_.push_back({key, friendly, id, false, category});
  if (auto it = prop_state_map_.find(key); it != prop_state_map_.end())
    prop_states_.emplace_back(PropInfo{key, friendly, id, true, category}, it->second.clone());
}

PropController PropController::with_request(std::vector<std::string> wanted_player_props,
                                            std::vector<std::string> other_props,
                                            std::map<std::string, second_pass::Variant> prop_state_map,
                                            std::map<std::string, std::string> name_map, bool velocity,
                                            bool events_wanted, bool grenade_a, bool grenade_b) const {
  // Copying keeps the ids, names and log of the finished walk; only what depends on the request is
  // replaced. The new lists and name map must be in place before the replay, which reads them.
  PropController out = *this;
  out.wanted_player_props_ = std::move(wanted_player_props);
  out.other_props_ = std::move(other_props);
  out.prop_state_map_ = std::move(prop_state_map);
  out.name_map_ = std::move(name_map);
  out.velocity_events_ = velocity && events_wanted;
  out.velocity_wanted_ = velocity;
  out.grenade_flag_a_ = grenade_a;
  out.grenade_flag_b_ = grenade_b;
  out.prop_infos_.clear();
  out.prop_states_.clear();
  // Replayed in walk order so that an element base reaches just the entries made before it, as in
  // the walk itself.
  for (const Registration& r : registrations_) {
    if (r.element_base) {
      out.set_element_infos(r.name, r.id, r.or_friendly);
    } else {
      out.add_request_infos(r.name, r.id, r.category);
    }
  }
  out.register_custom_props();
  return out;
}

Result<PropId> PropController::register_field_prop(const std::string& full_name, const std::vector<uint32_t>& path) {
  // Checked before anything is changed, so a failing call uses up no id; it also keeps the copy
  // below inside the seven slots.
  if (path.size() > 7) return DemoParserError(ErrorKind::MalformedMessage);
  const bool weapon = is_weapon_class(full_name);
  const std::string key = key_name(full_name, weapon);

  PropPathKey path_key{};
  // Unused slots stay 0: path {4, 2} becomes {4, 2, 0, 0, 0, 0, 0}.
  for (size_t i = 0; i < path.size(); ++i) path_key[i] = static_cast<int32_t>(path[i]);
  path_to_name_[path_key] = key;

  // A key seen before reuses its id, yet the counter still advances at the end. Ids therefore
  // follow the number of leaves registered and may have gaps: for keys A, A, B starting at n, A
  // gets n and B gets n + 2.
  PropId id = next_prop_id_;
  bool known = false;
  if (auto it = name_to_id_.find(key); it != name_to_id_.end()) {
    id = it->second;
    known = true;
  } else {
    name_to_id_.emplace(key, id);
  }
  id_to_name_[id] = key;
  PropId leaf_id = id;

  if (const auto slot = special_slot(key, weapon)) special_ids_.ids[*slot] = id;
  if (weapon && key == "m_pReserveAmmo") {
    // Set after the name maps were filled, so those keep the counted id while the leaf and the
    // wanted entries use the fixed one.
    id = kReserveAmmoPropId;
    leaf_id = id;
  }

  // Only the first leaf of a key makes entries; without this test a field shared by many weapon
  // classes would be listed once per class.
  if (!known) {
    // The fixed map wins; weapon keys it lacks become Other, and the rest go by class. A key that
    // still has no category keeps its id but can't appear among the wanted props.
    std::optional<PropCategory> category = lookup_prop_category(key);
    if (!category) {
      if (weapon) {
        category = PropCategory::Other;
      } else {
        const std::string_view first = std::string_view(key).substr(0, key.find('.'));
        if (first == "CCSTeam") category = PropCategory::Team;
        else if (first == "CCSGameRulesProxy") category = PropCategory::Rules;
        else if (first == "CCSPlayerController") category = PropCategory::Controller;
        else if (first == "CCSPlayerPawn") category = PropCategory::Pawn;
      }
    }
    if (category) {
      registrations_.push_back({key, id, *category, false, false});
      add_request_infos(key, id, *category);
    }
  }

  // Element-id bases: the last rule that matches sets the leaf's id.
  if (full_name == "CCSPlayerPawn.CCSPlayer_WeaponServices.m_hMyWeapons") leaf_id = kMyWeaponsBase;
  // Runs after the entries were added above, since the base is written into existing ones. The
  // entry must be named by the bare field, which a weapon-class key such as "m_VoxelFrameData" is.
  if (named(full_name, "m_VoxelFrameData")) {
    leaf_id = kVoxelFrameDataBase;
    set_element_id(key, kVoxelFrameDataBase, "m_VoxelFrameData", false);
  }
  if (named(full_name, "m_firePositions")) {
    leaf_id = kFirePositionsBase;
    set_element_id(key, kFirePositionsBase, "m_firePositions", true);
  }
  if (named(full_name, "m_bFireIsBurning")) {
    leaf_id = kFireIsBurningBase;
    set_element_id(key, kFireIsBurningBase, "m_bFireIsBurning", false);
  }
  if (named(full_name, "m_fireParentPositions")) {
    leaf_id = kFireParentPositionsBase;
    set_element_id(key, kFireParentPositionsBase, "m_fireParentPositions", true);
  }
  for (const PurchaseBase& p : kPurchaseBases)
    if (full_name == p.full_name) leaf_id = p.base;
  // Attribute fields occur under both pawns and weapons, so the class picks between two bases and
  // their elements get separate ids.
  const bool pawn = full_name.starts_with("CCSPlayerPawn");
  if (has(key, "CEconItemAttribute.m_iAttributeDefinitionIndex"))
    leaf_id = pawn ? kPawnAttributeDefinitionBase : kWeaponAttributeDefinitionBase;
  if (has(key, "CEconItemAttribute.m_iRawValue32"))
    leaf_id = pawn ? kPawnAttributeValueBase : kWeaponAttributeValueBase;
  if (full_name == "CCSPlayerPawn.CCSPlayer_WeaponServices.m_iAmmo") leaf_id = kAmmoPropId;

  ++next_prop_id_;
  return leaf_id;
}

}  // namespace kestrix::first_pass
