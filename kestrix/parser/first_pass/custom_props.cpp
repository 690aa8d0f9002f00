/*
 * Appends to the controller's lists the props that have no send-table field of their own. Two
 * constant tables supply the names, and one method walks them, testing each name against the
 * wanted list for prop_infos_ and against prop_state_map_ for prop_states_, so a name can land in
 * both lists, one or neither. Names outside the tables follow one by one, and three fixed props
 * close prop_infos_ whatever was asked for. Entries already present are not looked for, so a
 * second call would append them again.
 */
#include "kestrix/parser/first_pass/custom_props.h"

#include <algorithm>

#include "kestrix/parser/first_pass/prop_controller.h"

namespace kestrix::first_pass {
namespace {

// Button ids are counted up in this order, so moving a row can change the ids of other buttons.
// Masks such as 0x200000000 (bit 33) do not fit in 32 bits. An extra row fails to compile, but a
// missing one leaves a blank entry at the end.
constexpr ButtonProp kButtons[kButtonCount] = {
    {"RIGHTCLICK", 0x800},  {"RELOAD", 0x2000}, {"FORWARD", 0x8},        {"SCOREBOARD", 0x200000000},
    {"RIGHT", 0x400},       {"BACK", 0x10},     {"WALK", 0x10000},       {"INSPECT", 0x800000000},
    {"DUCK", 0x4},          {"USE", 0x20},      {"ZOOM", 0x400000000},   {"JUMP", 0x2},
    {"FIRE", 0x1},          {"LEFT", 0x200},
};

// Walked in this order; the ids are fixed.
constexpr CustomProp kCustomProps[kCustomPropCount] = {
    {"usercmd_consumed_server_angle_changes", custom_prop::kUsercmdConsumedServerAngleChanges},
    {"usercmd_viewangle_x", custom_prop::kUsercmdViewangleX},
    {"usercmd_left_move", custom_prop::kUsercmdLeftMove},
    {"usercmd_subtick_moves", custom_prop::kUsercmdSubtickMoves},
    {"usercmd_up_move", custom_prop::kUsercmdUpMove},
    {"usercmd_buttonstate_2", custom_prop::kUsercmdButtonstate2},
    {"usercmd_input_history", custom_prop::kUsercmdInputHistory},
    {"usercmd_buttonstate_1", custom_prop::kUsercmdButtonstate1},
    {"inventory_as_bitmask", custom_prop::kInventoryAsBitmask},
    {"usercmd_left_hand_desired", custom_prop::kUsercmdLeftHandDesired},
    {"is_alive", custom_prop::kIsAlive},
    {"user_id", custom_prop::kUserId},
    {"yaw", custom_prop::kYaw},
    {"usercmd_mouse_dx", custom_prop::kUsercmdMouseDx},
    {"usercmd_weapon_select", custom_prop::kUsercmdWeaponSelect},
    {"weapon_paint_seed", custom_prop::kWeaponPaintSeed},
    {"server_tick", custom_prop::kServerTick},
    {"usercmd_viewangle_z", custom_prop::kUsercmdViewangleZ},
    {"weapon_float", custom_prop::kWeaponFloat},
    {"glove_skin", custom_prop::kGloveSkin},
    {"usercmd_attack1_start_history_index", custom_prop::kUsercmdAttack1StartHistoryIndex},
    {"usercmd_forward_move", custom_prop::kUsercmdForwardMove},
    {"Y", custom_prop::kY},
    {"usercmd_client_tick", custom_prop::kUsercmdClientTick},
    {"weapon_skin", custom_prop::kWeaponSkin},
    {"active_weapon_original_owner", custom_prop::kActiveWeaponOriginalOwner},
    {"usercmd_impulse", custom_prop::kUsercmdImpulse},
    {"pitch", custom_prop::kPitch},
    {"velocity", custom_prop::kVelocity},
    {"X", custom_prop::kX},
    {"agent_skin", custom_prop::kAgentSkin},
    {"usercmd_attack2_start_history_index", custom_prop::kUsercmdAttack2StartHistoryIndex},
    {"velocity_Y", custom_prop::kVelocityY},
    {"weapon_reserve_ammo_secondary", custom_prop::kWeaponReserveAmmoSecondary},
    {"weapon_name", custom_prop::kWeaponName},
    {"is_airborne", custom_prop::kIsAirborne},
    {"entity_id", custom_prop::kEntityId},
    {"inventory_as_ids", custom_prop::kInventoryAsIds},
    {"weapon_stickers", custom_prop::kWeaponStickers},
    {"usercmd_viewangle_y", custom_prop::kUsercmdViewangleY},
    {"usercmd_buttonstate_3", custom_prop::kUsercmdButtonstate3},
    {"velocity_X", custom_prop::kVelocityX},
    {"velocity_Z", custom_prop::kVelocityZ},
    {"Z", custom_prop::kZ},
    {"inventory_weapon_cosmetics", custom_prop::kInventoryWeaponCosmetics},
    {"weapon_skin_id", custom_prop::kWeaponSkinId},
    {"inventory", custom_prop::kInventory},
    {"usercmd_mouse_dy", custom_prop::kUsercmdMouseDy},
};

}  // namespace

// Both spans view constant arrays that live as long as the program, so callers may keep them.
std::span<const ButtonProp> button_props() { return kButtons; }
std::span<const CustomProp> custom_props() { return kCustomProps; }

void PropController::register_custom_props() {
  // The match is exact and uses the raw name, not the friendly one. Case matters: "X" is a table
  // prop, while "x" is a grenade prop with another id.
  auto is_wanted = [&](std::string_view name) {
    return std::find(wanted_player_props_.begin(), wanted_player_props_.end(), name) != wanted_player_props_.end();
  };
  auto is_state = [&](std::string_view name) { return prop_state_map_.find(std::string(name)) != prop_state_map_.end(); };
  // Call this only after is_state has found the name, because the result of find is dereferenced
  // unchecked. The state is cloned before info is moved away, since the lookup still needs
  // info.prop_name.
  auto add_state = [&](PropInfo info) {
    const second_pass::Variant state = prop_state_map_.find(info.prop_name)->second.clone();
    prop_states_.emplace_back(std::move(info), state);
  };

  // Each list counts its own buttons, and only a registered button uses up an id. With FORWARD and
  // JUMP wanted, FORWARD gets kButtonPropIdBase and JUMP the next id; if JUMP is the only button
  // with a state, its entry in prop_states_ gets the base id.
  PropId wanted_button = kButtonPropIdBase;
  PropId state_button = kButtonPropIdBase;
  for (const ButtonProp& b : kButtons) {
    const std::string name(b.name);
    if (is_wanted(name)) prop_infos_.push_back({name, name, wanted_button++, true, PropCategory::Button});
    if (is_state(name)) add_state({name, name, state_button++, true, PropCategory::Button});
  }
  for (const CustomProp& c : kCustomProps) {
    const std::string name(c.name);
    // A name without a category of its own falls back to Custom. The id comes from the table, so
    // unlike a button's it does not depend on what else is wanted.
    const PropCategory category = lookup_prop_category(name).value_or(PropCategory::Custom);
    if (is_wanted(name)) prop_infos_.push_back({name, friendly_name(name), c.id, true, category});
    if (is_state(name)) add_state({name, friendly_name(name), c.id, true, category});
  }
  // game_time and the three glove paint props are not in kCustomProps, so the loop above cannot
  // add them.
  if (is_wanted("game_time")) prop_infos_.push_back({"game_time", "game_time", custom_prop::kGameTime, true, PropCategory::GameTime});
  if (is_wanted("glove_paint_id")) prop_infos_.push_back({"glove_paint_id", "glove_paint_id", custom_prop::kGlovePaintId, true, PropCategory::Custom});
  if (is_wanted("glove_paint_seed")) prop_infos_.push_back({"glove_paint_seed", "glove_paint_seed", custom_prop::kGlovePaintSeed, true, PropCategory::Custom});
  if (is_wanted("glove_paint_float")) prop_infos_.push_back({"glove_paint_float", "glove_paint_float", custom_prop::kGlovePaintFloat, true, PropCategory::Custom});
  if (is_state("game_time")) add_state({"game_time", "game_time", custom_prop::kGameTime, true, PropCategory::GameTime});
  // This entry is separate from the player one: if both lists name game_time, prop_infos_ holds it
  // twice with the same id, told apart by the fourth value.
  if (std::find(other_props_.begin(), other_props_.end(), "game_time") != other_props_.end())
    prop_infos_.push_back({"game_time", "game_time", custom_prop::kGameTime, false, PropCategory::GameTime});
  if (grenade_flag_a_ || grenade_flag_b_) {
    prop_infos_.push_back({"grenade_type", "grenade_type", custom_prop::kGrenadeType, true, PropCategory::Tick});
    // Shares its id with the table's entity_id, so two names can stand for one id. The coordinates
    // below have ids of their own, apart from X, Y and Z.
    prop_infos_.push_back({"grenade_entity_id", "grenade_entity_id", custom_prop::kEntityId, true, PropCategory::Custom});
    prop_infos_.push_back({"x", "x", custom_prop::kGrenadeX, true, PropCategory::Custom});
    prop_infos_.push_back({"y", "y", custom_prop::kGrenadeY, true, PropCategory::Custom});
    prop_infos_.push_back({"z", "z", custom_prop::kGrenadeZ, true, PropCategory::Custom});
  }
  prop_infos_.push_back({"tick", "tick", kTickPropId, true, PropCategory::Tick});
  prop_infos_.push_back({"steamid", "steamid", kSteamidPropId, true, PropCategory::Steamid});
  prop_infos_.push_back({"name", "name", kNamePropId, true, PropCategory::Name});
}

}  // namespace kestrix::first_pass
