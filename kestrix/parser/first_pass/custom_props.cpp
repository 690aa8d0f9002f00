#include "kestrix/parser/first_pass/custom_props.h"

#include <algorithm>

#include "kestrix/parser/first_pass/prop_controller.h"

namespace kestrix::first_pass {
namespace {

constexpr ButtonProp kButtons[kButtonCount] = {
    {"RIGHTCLICK", 0x800},  {"RELOAD", 0x2000}, {"FORWARD", 0x8},        {"SCOREBOARD", 0x200000000},
    {"RIGHT", 0x400},       {"BACK", 0x10},     {"WALK", 0x10000},       {"INSPECT", 0x800000000},
    {"DUCK", 0x4},          {"USE", 0x20},      {"ZOOM", 0x400000000},   {"JUMP", 0x2},
    {"FIRE", 0x1},          {"LEFT", 0x200},
};

// Walked in this order; the ids are fixed.
constexpr CustomProp kCustomProps[kCustomPropCount] = {
    {"usercmd_consumed_server_angle_changes", 100000032},
    {"usercmd_viewangle_x", 100000022},
    {"usercmd_left_move", 100000033},
    {"usercmd_subtick_moves", 100001001},
    {"usercmd_up_move", 100000043},
    {"usercmd_buttonstate_2", 100000030},
    {"usercmd_input_history", 100001000},
    {"usercmd_buttonstate_1", 100000029},
    {"inventory_as_bitmask", 100100026},
    {"usercmd_left_hand_desired", 100000039},
    {"is_alive", 100000001},
    {"user_id", 100000008},
    {"yaw", 100000111},
    {"usercmd_mouse_dx", 100000027},
    {"usercmd_weapon_select", 100000034},
    {"weapon_paint_seed", 10000001},
    {"server_tick", 100000020},
    {"usercmd_viewangle_z", 100000024},
    {"weapon_float", 10000002},
    {"glove_skin", 20000003},
    {"usercmd_attack1_start_history_index", 100000040},
    {"usercmd_forward_move", 100000025},
    {"Y", 100000017},
    {"usercmd_client_tick", 100001002},
    {"weapon_skin", 420420420},
    {"active_weapon_original_owner", 6942000},
    {"usercmd_impulse", 100000026},
    {"pitch", 100000012},
    {"velocity", 100000007},
    {"X", 100000016},
    {"agent_skin", 100000009},
    {"usercmd_attack2_start_history_index", 100000041},
    {"velocity_Y", 100000005},
    {"weapon_reserve_ammo_secondary", 100000021},
    {"weapon_name", 100000010},
    {"is_airborne", 100100021},
    {"entity_id", 100000003},
    {"inventory_as_ids", 100100020},
    {"weapon_stickers", 100000019},
    {"usercmd_viewangle_y", 100000023},
    {"usercmd_buttonstate_3", 100000031},
    {"velocity_X", 100000004},
    {"velocity_Z", 100000006},
    {"Z", 100000018},
    {"inventory_weapon_cosmetics", 100100027},
    {"weapon_skin_id", 10000000},
    {"inventory", 100000000},
    {"usercmd_mouse_dy", 100000028},
};

}  // namespace

std::span<const ButtonProp> button_props() { return kButtons; }
std::span<const CustomProp> custom_props() { return kCustomProps; }

void PropController::register_custom_props() {
  auto is_wanted = [&](std::string_view name) {
    return std::find(wanted_player_props_.begin(), wanted_player_props_.end(), name) != wanted_player_props_.end();
  };
  auto is_state = [&](std::string_view name) { return prop_state_map_.find(std::string(name)) != prop_state_map_.end(); };
  auto add_state = [&](PropInfo info) {
    const second_pass::Variant state = prop_state_map_.find(info.prop_name)->second.clone();
    prop_states_.emplace_back(std::move(info), state);
  };

  PropId wanted_button = kButtonPropIdBase;
  PropId state_button = kButtonPropIdBase;
  for (const ButtonProp& b : kButtons) {
    const std::string name(b.name);
    if (is_wanted(name)) prop_infos_.push_back({name, name, wanted_button++, true, PropCategory::Button});
    if (is_state(name)) add_state({name, name, state_button++, true, PropCategory::Button});
  }
  for (const CustomProp& c : kCustomProps) {
    const std::string name(c.name);
    const PropCategory category = lookup_prop_category(name).value_or(PropCategory::Custom);
    if (is_wanted(name)) prop_infos_.push_back({name, friendly_name(name), c.id, true, category});
    if (is_state(name)) add_state({name, friendly_name(name), c.id, true, category});
  }
  if (is_wanted("game_time")) prop_infos_.push_back({"game_time", "game_time", kGameTimePropId, true, PropCategory::GameTime});
  if (is_wanted("glove_paint_id")) prop_infos_.push_back({"glove_paint_id", "glove_paint_id", 20000000, true, PropCategory::Custom});
  if (is_wanted("glove_paint_seed")) prop_infos_.push_back({"glove_paint_seed", "glove_paint_seed", 20000001, true, PropCategory::Custom});
  if (is_wanted("glove_paint_float")) prop_infos_.push_back({"glove_paint_float", "glove_paint_float", 20000002, true, PropCategory::Custom});
  if (is_state("game_time")) add_state({"game_time", "game_time", kGameTimePropId, true, PropCategory::GameTime});
  if (std::find(other_props_.begin(), other_props_.end(), "game_time") != other_props_.end())
    prop_infos_.push_back({"game_time", "game_time", kGameTimePropId, false, PropCategory::GameTime});
  if (grenade_flag_a_ || grenade_flag_b_) {
    prop_infos_.push_back({"grenade_type", "grenade_type", 100100022, true, PropCategory::Tick});
    prop_infos_.push_back({"grenade_entity_id", "grenade_entity_id", 100000003, true, PropCategory::Custom});
    prop_infos_.push_back({"x", "x", 100100023, true, PropCategory::Custom});
    prop_infos_.push_back({"y", "y", 100100024, true, PropCategory::Custom});
    prop_infos_.push_back({"z", "z", 100100025, true, PropCategory::Custom});
  }
  prop_infos_.push_back({"tick", "tick", kTickPropId, true, PropCategory::Tick});
  prop_infos_.push_back({"steamid", "steamid", kSteamidPropId, true, PropCategory::Steamid});
  prop_infos_.push_back({"name", "name", kNamePropId, true, PropCategory::Name});
}

}  // namespace kestrix::first_pass
