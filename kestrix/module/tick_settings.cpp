/*
 * Turns a parse_ticks request into parse settings. Prop names are resolved to the parser's paths
 * first, and a map from each path back to the caller's spelling is filled alongside. The request
 * is consumed on the way: strings and lists are moved out of it, so each is read for the last time
 * where it is moved.
 */
#include "kestrix/module/tick_settings.h"

#include <string_view>

#include "kestrix/parser/first_pass/prop_names.h"

namespace kestrix::module {

std::string resolve_prop_state_name(const std::string& prop) {
  constexpr std::string_view kWeaponPrefix = "Weapon.";
  std::string_view rest = prop;
  if (rest.starts_with(kWeaponPrefix)) rest.remove_prefix(kWeaponPrefix.size());
  if (std::optional<std::string_view> path = first_pass::lookup_friendly_name(rest)) return std::string(*path);
  return std::string(rest);
}

void fill_tick_settings(TickRequest request, ParseSettings& settings) {
  std::vector<std::string> resolved = first_pass::resolve_wanted_prop_names(request.wanted_props).value();
  // Pairs by index, so resolved names must keep the order of the wanted ones.
  for (size_t i = 0; i < resolved.size(); ++i) {
    settings.real_name_to_user_name[resolved[i]] = std::move(request.wanted_props[i]);
  }
  for (PropState& state : request.prop_states) {
    // The path is needed as a key twice, so it is moved only at the second use.
    std::string path = resolve_prop_state_name(state.prop);
    settings.real_name_to_user_name[path] = std::move(state.prop);
    settings.wanted_prop_states[std::move(path)] = std::move(state.state);
  }
  bool user_command_prop = false;
  // Has to run before the resolved names are moved into the settings below.
  for (const std::string& name : resolved) user_command_prop = user_command_prop || name.starts_with("usercmd_");
  settings.second_pass_mode =
      request.reference && user_command_prop ? SecondPassMode::Single : SecondPassMode::ParallelWhenSafe;
  settings.wanted_player_props = std::move(resolved);
  settings.wanted_players = std::move(request.players);
  settings.wanted_ticks = std::move(request.ticks);
  settings.parse_entities = true;
  settings.option_6 = true;
}

}  // namespace kestrix::module
