// The match scenarios: a small 10-player match and benchmark matches of any size.
#include "tests/support/demo_builder/scenarios.h"

#include <array>
#include <cmath>
#include <memory>

namespace vantora::testing {
namespace {

using Vec3 = std::array<float, 3>;

// The third member stays 0 here. match_creates writes the braces out itself for the one field that
// needs another value there, the game mode rules.
FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }

// Takes the second list by value so that its elements can be moved out, which lets callers pass a
// temporary or a braced list.
void append(std::vector<FieldAssign>& out, std::vector<FieldAssign> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A handle packs index and serial together, so each handle to a pawn or weapon must use the same
// serial as the Create op of that entity. Sharing these constants keeps both sides equal.
constexpr uint32_t kPawnSerial = 40;
constexpr uint32_t kWeaponSerial = 60;

// Position inside the cell grid: cell = coordinate / 128 + 32, offset within the cell.
std::vector<FieldAssign> body_at(float x, float y, float z) {
  // floor rather than truncation keeps negative coordinates right: -1200 / 128 is -9.375, which
  // floors to -10 and gives cell 22. Coordinates below -4096 would give a negative cell, which
  // uint16_t cannot hold.
  auto cell = [](float v) { return static_cast<uint16_t>(std::floor(v / 128.0f) + 32.0f); };
  // The remainder stays non-negative for negative input too: -1200 lies 80 units above -1280, so
  // the offset is 80. That fits the 0 to 128 range body_fields declares for m_vecX, m_vecY and
  // m_vecZ.
  auto offset = [](float v) { return v - std::floor(v / 128.0f) * 128.0f; };
  // The component's own entry comes first, ahead of the members inside it.
  return {set("CBodyComponent", FieldValue(true)),
          set("CBodyComponent.m_cellX", FieldValue(cell(x))),
          set("CBodyComponent.m_cellY", FieldValue(cell(y))),
          set("CBodyComponent.m_cellZ", FieldValue(cell(z))),
          set("CBodyComponent.m_vecX", FieldValue(offset(x))),
          set("CBodyComponent.m_vecY", FieldValue(offset(y))),
          set("CBodyComponent.m_vecZ", FieldValue(offset(z)))};
}

// The result depends only on the arguments, so any tick can be built without the one before it.
// Players start 40 units apart on x and advance 0.9 units per tick: player 2 at tick 100 stands at
// -1200 + 80 + 90 = -1030. On y they swing between 275 and 325.
std::vector<FieldAssign> pawn_move(uint32_t tick, size_t player, float interval) {
  const float t = static_cast<float>(tick);
  const float x = -1200.0f + 40.0f * static_cast<float>(player) + 0.9f * t;
  const float y = 300.0f + 25.0f * std::sin(t / 30.0f + static_cast<float>(player));
  std::vector<FieldAssign> out = body_at(x, y, 64.0f);
  out.push_back(set("m_flSimulationTime", FieldValue(t * interval)));
  // Yaw turns 1.5 degrees per tick from a start 36 degrees apart for each player, wrapped below
  // 360: player 3 at tick 200 has 300 + 108 = 408, which becomes 48.
  out.push_back(set("m_angEyeAngles", FieldValue(Vec3{2.5f, std::fmod(t * 1.5f + 36.0f * static_cast<float>(player), 360.0f), 0.0f})));
  // The x speed is the 0.9 units per tick above at 64 ticks per second. It is a fixed number, so
  // it does not follow the interval argument.
  out.push_back(set("m_vecAbsVelocity", FieldValue(Vec3{57.6f, 12.5f, 0.0f})));
  return out;
}

}  // namespace

// Everything the match scenarios create at their first tick.
std::vector<EntityOp> match_creates(const std::vector<MatchPlayer>& players, bool deathmatch, float interval) {
  // A player's position in the list decides the index of their controller, pawn and weapons, and
  // later updates work out the same indices again. Changing the arithmetic here means changing it
  // in the scenario functions too.
  std::vector<EntityOp> ops;
  for (size_t i = 0; i < players.size(); ++i) {
    const MatchPlayer& p = players[i];
    const uint32_t pawn = MatchLayout::kPawn + static_cast<uint32_t>(i);
    // Each player owns two neighbouring weapon slots, the even offset for the gun and the odd one
    // for the knife. Player 6 therefore has offsets 12 and 13.
    const uint32_t rifle = MatchLayout::kWeapon + 2 * static_cast<uint32_t>(i);
    const uint32_t knife = rifle + 1;
    // Controllers take serial 10 + i instead of a shared constant. The team member handles further
    // down repeat that sum and must stay in step with it.
    ops.push_back({EntityOpKind::Create, MatchLayout::kController + static_cast<uint32_t>(i), "CCSPlayerController",
                   static_cast<uint32_t>(10 + i),
                   {set("m_iszPlayerName", FieldValue(p.name)), set("m_steamID", FieldValue(p.xuid)),
                    set("m_iTeamNum", FieldValue(p.team)),
                    set("m_hPlayerPawn", FieldValue(entity_handle(pawn, kPawnSerial))),
                    set("m_bPawnIsAlive", FieldValue(true)), set("m_iPawnHealth", FieldValue(uint32_t{100})),
                    set("m_iPawnArmor", FieldValue(int32_t{100})), set("m_iScore", FieldValue(int32_t{0})),
                    set("m_iConnected", FieldValue(uint32_t{0})), set("m_szClan", FieldValue(std::string("VNT"))),
                    set("m_pInGameMoneyServices", FieldValue(true)),
                    set("m_pInGameMoneyServices.m_iAccount", FieldValue(int32_t{800})),
                    set("m_pInGameMoneyServices.m_iStartAccount", FieldValue(int32_t{800}))}});
    // The pawn starts from the tick 1 movement fields, so the updates from tick 2 on continue the
    // same path. Health and life state are not assigned here because the class baseline in
    // add_match_schema holds them.
    EntityOp pawn_op{EntityOpKind::Create, pawn, "CCSPlayerPawn", kPawnSerial, pawn_move(1, i, interval)};
    // The model value adds the player's position to a base, which gives each pawn a different one.
    append(pawn_op.fields, {set("m_iTeamNum", FieldValue(p.team)), set("m_ArmorValue", FieldValue(int32_t{100})),
                            set("CBodyComponent.m_skeletonInstance.m_modelState.m_hModel",
                                FieldValue(uint64_t{0x1000000000000000ull + i})),
                            set("m_pWeaponServices", FieldValue(true)),
                            set("m_pWeaponServices.m_hActiveWeapon", FieldValue(entity_handle(rifle, kWeaponSerial)))});
    // These handles name weapons whose Create ops follow later in the list. That works because a
    // handle is computed from index and serial alone.
    append(pawn_op.fields, array_assign("m_pWeaponServices.m_hMyWeapons",
                                        {FieldValue(entity_handle(rifle, kWeaponSerial)),
                                         FieldValue(entity_handle(knife, kWeaponSerial))}));
    ops.push_back(std::move(pawn_op));
    // Team 2 gets the CAK47 with item index 7, everyone else the CDEagle with item index 1. Both
    // start with 30 in the clip, and the owner handle points back at the pawn created just before.
    EntityOp rifle_op{EntityOpKind::Create, rifle, p.team == 2 ? "CAK47" : "CDEagle", kWeaponSerial,
                      {set("m_iClip1", FieldValue(int32_t{30})),
                       set("m_hOwnerEntity", FieldValue(entity_handle(pawn, kPawnSerial))),
                       set("m_iItemDefinitionIndex", FieldValue(uint16_t{p.team == 2 ? uint16_t{7} : uint16_t{1}})),
                       set("m_pReserveAmmo.0000", FieldValue(int32_t{90})),
                       set("m_nFallbackPaintKit", FieldValue(int32_t{44})),
                       set("m_flFallbackWear", FieldValue(0.125f)),
                       set("m_Attributes", FieldValue(uint32_t{1})),
                       set("m_Attributes.0000.m_iAttributeDefinitionIndex", FieldValue(uint16_t{6})),
                       set("m_Attributes.0000.m_flValue", FieldValue(44.0f))}};
    ops.push_back(std::move(rifle_op));
    ops.push_back({EntityOpKind::Create, knife, "CKnife", kWeaponSerial,
                   {set("m_hOwnerEntity", FieldValue(entity_handle(pawn, kPawnSerial))),
                    set("m_iItemDefinitionIndex", FieldValue(uint16_t{42}))}});
  }
  // m_pGameRules is set before the members inside it. The third member of the last entry picks the
  // concrete type of the mode rules: 1 for the deathmatch type listed in the schema, 0 for the
  // plain one.
  std::vector<FieldAssign> rules = {set("m_pGameRules", FieldValue(true)),
                                    set("m_pGameRules.m_bWarmupPeriod", FieldValue(true)),
                                    set("m_pGameRules.m_gamePhase", FieldValue(int32_t{0})),
                                    set("m_pGameRules.m_totalRoundsPlayed", FieldValue(int32_t{0})),
                                    set("m_pGameRules.m_iRoundTime", FieldValue(int32_t{115})),
                                    {"m_pGameRules.m_pGameModeRules", FieldValue(true), deathmatch ? 1u : 0u}};
  // These two fields exist only in the deathmatch serializer. The plain mode rules serializer has
  // no fields, so they may be assigned only when the deathmatch type was picked above.
  if (deathmatch) {
    rules.push_back(set("m_pGameRules.m_pGameModeRules.m_flDMBonusTimeLength", FieldValue(30.0f)));
    rules.push_back(set("m_pGameRules.m_pGameModeRules.m_sDMBonusWeapon", FieldValue(std::string("weapon_deagle"))));
  }
  ops.push_back({EntityOpKind::Create, MatchLayout::kRulesProxy, "CCSGameRulesProxy", 3, std::move(rules)});
  // Team numbers are 2 and 3, matching the values in MatchPlayer::team.
  for (uint32_t t = 0; t < 2; ++t) {
    EntityOp team{EntityOpKind::Create, MatchLayout::kTeams + t, "CCSTeam", 4,
                  {set("m_iTeamNum", FieldValue(static_cast<uint8_t>(2 + t))),
                   set("m_szTeamname", FieldValue(std::string(t == 0 ? "TERRORIST" : "CT"))),
                   set("m_iScore", FieldValue(int32_t{0}))}};
    // Collects the controller handles of this team in player order. With match_players that is
    // players 0 to 4 for team 2 and 5 to 9 for team 3.
    std::vector<FieldValue> members;
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i].team == 2 + t) members.emplace_back(entity_handle(MatchLayout::kController + static_cast<uint32_t>(i), static_cast<uint32_t>(10 + i)));
    append(team.fields, array_assign("m_aPlayerControllers", members));
    ops.push_back(std::move(team));
  }
  // Brightness and the enabled flag are left to the CEnvSky baseline. recording_layout_match
  // repeats the m_hSkyMaterial value, so the two have to change together.
  ops.push_back({EntityOpKind::Create, MatchLayout::kSky, "CEnvSky", 5,
                 {set("m_hSkyMaterial", FieldValue(uint64_t{0xA11CE0000000002Aull})),
                  set("m_hSkyMaterialLightingOnly", FieldValue(uint64_t{0xA11CE0000000002Bull})),
                  set("m_bStartDisabled", FieldValue(false)), set("m_vTintColor", FieldValue(uint32_t{0xFFFFFFFFu}))}});
  ops.push_back({EntityOpKind::Create, MatchLayout::kCubemapFog, "CEnvCubemapFog", 6,
                 {set("m_bActive", FieldValue(true)), set("m_flEndDistance", FieldValue(4000.0f))}});
  ops.push_back({EntityOpKind::Create, MatchLayout::kGradientFog, "CGradientFog", 7,
                 {set("m_bIsEnabled", FieldValue(true)), set("m_flFogStartDistance", FieldValue(128.0f))}});
  // Two CFuncBrush entities and one CFuncWater, 256 units apart on x. The water sits at x = 512,
  // which is cell 36 with offset 0.
  for (uint32_t b = 0; b < 3; ++b) {
    EntityOp brush{EntityOpKind::Create, MatchLayout::kBrushes + b, b < 2 ? "CFuncBrush" : "CFuncWater", 8 + b,
                   body_at(256.0f * static_cast<float>(b), -512.0f, 0.0f)};
    brush.fields.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_hModel",
                               FieldValue(uint64_t{0xB0B0000000000000ull + b})));
    brush.fields.push_back(set("m_iDisabled", FieldValue(int32_t{0})));
    ops.push_back(std::move(brush));
  }
  return ops;
}

// The user id is the slot plus 2, the same rule as in the userinfo table and in the events of the
// scenarios. The values are listed in the order of the keys declared for player_connect.
GameEventSpec connect_event(const MatchPlayer& p, size_t slot) {
  // The number is the xuid minus a fixed base: 76561198000000001 gives [U:1:39734273]. Bots have
  // xuid 0, where the unsigned subtraction would wrap, but the conditional does not evaluate that
  // side for them.
  const std::string network = p.bot ? "BOT" : "[U:1:" + std::to_string(p.xuid - 76561197960265728ull) + "]";
  return {"player_connect",
          {p.name, static_cast<int32_t>(slot), static_cast<int32_t>(slot + 2), network, p.xuid, p.bot}};
}

namespace {

// Adds an update for the rules entity to the given tick. Updates here name their entity by index
// alone and leave the class name empty and the serial 0.
void set_phase(TickScript& tick, int32_t phase, bool warmup) {
  tick.entities.push_back({EntityOpKind::Update, MatchLayout::kRulesProxy, "", 0,
                           {set("m_pGameRules.m_gamePhase", FieldValue(phase)),
                            set("m_pGameRules.m_bWarmupPeriod", FieldValue(warmup))}});
}

std::vector<int32_t> all_slots(size_t n) {
  std::vector<int32_t> slots;
  for (size_t i = 0; i < n; ++i) slots.push_back(static_cast<int32_t>(i));
  return slots;
}

}  // namespace

// Builds all 320 ticks up front. Tick 1 creates the entities and connects the players, and later
// ticks move the pawns and add the scripted events at the fixed ticks below. With deathmatch set,
// the map name and the mode rules differ and the timeline stays the same.
DemoScript small_match(bool deathmatch) {
  DemoScript script;
  script.header.map_name = deathmatch ? "de_train" : "de_ancient";
  // The second entry is the same tick as kLiveTick below and has to be changed by hand along with
  // it.
  script.header.round_start_ticks = std::vector<int32_t>{1, 160};
  add_match_schema(script);
  const auto players = match_players();
  const float interval = script.server.tick_interval;
  // The order of these ticks matters: the rifle must be deleted at kKillTick before its slot is
  // filled again at kRespawnWeaponTick, and kTerminalTick must not exceed kTicks or the ending is
  // never written.
  constexpr uint32_t kTicks = 320;
  constexpr uint32_t kNameChangeTick = 100;
  constexpr uint32_t kLiveTick = 160;
  constexpr uint32_t kKillTick = 200;
  constexpr uint32_t kRespawnWeaponTick = 240;
  constexpr uint32_t kTerminalTick = 300;

  for (uint32_t t = 1; t <= kTicks; ++t) {
    TickScript tick;
    tick.tick = t;
    if (t == 1) {
      // This assignment replaces the whole entity list, so it has to come before anything is
      // pushed to it for tick 1.
      tick.entities = match_creates(players, deathmatch, interval);
      for (size_t i = 0; i < players.size(); ++i) tick.events.push_back(connect_event(players[i], i));
      tick.events.push_back({"begin_new_match", {}});
    } else {
      for (size_t i = 0; i < players.size(); ++i) {
        // From the kill tick on, pawn 6 gets no more movement and keeps its position of tick 199.
        if (t >= kKillTick && i == 6) continue;  // dead
        tick.entities.push_back({EntityOpKind::Update, MatchLayout::kPawn + static_cast<uint32_t>(i), "", 0,
                                 pawn_move(t, i, interval)});
      }
    }
    // An update that changes nothing: a visibility-only entry where updates carry visibility bits.
    if (t == 50) tick.entities.push_back({EntityOpKind::Update, MatchLayout::kSky, "", 0, {}});
    if (t == 2) tick.events.push_back({"round_start", {int32_t{115}, int32_t{0}, std::string("BOMB TARGET")}});
    // A full command now and then, deltas in between, as recordings have them.
    if (t % 4 == 0)
      tick.messages.push_back(user_commands(t, all_slots(players.size()), static_cast<float>(t % 90), t % 64 != 4));
    if (t % 16 == 8) {
      // Cycles through players 0 to 4, who are all on team 2 and hold the CAK47 the event names.
      // It also never touches the weapon of player 6, which is deleted at the kill tick.
      const int32_t shooter = static_cast<int32_t>((t / 16) % 5);
      tick.events.push_back({"weapon_fire", {shooter + 2, std::string("weapon_ak47"), false}});
      // The remainder is taken before the subtraction, so the clip stays between 1 and 30: tick 24
      // gives 30 - 1 = 29.
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kWeapon + 2 * static_cast<uint32_t>(shooter), "", 0,
                               {set("m_iClip1", FieldValue(int32_t{30 - static_cast<int32_t>(t / 16) % 30}))}});
    }
    if (t == kNameChangeTick) {
      // Player 3 renames: controller name, userinfo entry and the event all carry it.
      MatchPlayer renamed = players[2];
      renamed.name = "Cobalt Blue";
      // User id 4 belongs to position 2 in the list, by the slot plus 2 rule.
      tick.events.push_back({"player_changename", {int32_t{4}, players[2].name, renamed.name}});
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kController + 2, "", 0,
                               {set("m_iszPlayerName", FieldValue(renamed.name))}});
      // The update gives no key and names row 2, where add_match_schema put this player. The whole
      // player info is encoded again because the name is part of it.
      tick.string_updates.push_back({"userinfo", {{std::nullopt, player_info(renamed, 4), 2}}});
    }
    // Warm-up ends here, at the second round start tick of the header.
    if (t == kLiveTick) set_phase(tick, 3, false);
    // The hurt event comes one tick ahead of the death. User id 8 is player 6 and attacker 2 is
    // player 0, and the 100 damage leaves health 0.
    if (t == kKillTick - 1) {
      tick.events.push_back({"player_hurt", {int32_t{8}, int32_t{2}, int32_t{0}, int32_t{0}, std::string("ak47"),
                                             int32_t{100}, int32_t{1}}});
    }
    if (t == kKillTick) {
      tick.events.push_back({"player_death", {int32_t{8}, int32_t{2}, std::string("ak47"), true, 12.5f}});
      // The pawn holds health and life state, while the controller keeps its own copy of health
      // and an alive flag. Both are updated in the same tick so that they agree.
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kPawn + 6, "", 0,
                               {set("m_iHealth", FieldValue(int32_t{0})), set("m_lifeState", FieldValue(uint8_t{2}))}});
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kController + 6, "", 0,
                               {set("m_bPawnIsAlive", FieldValue(false)), set("m_iPawnHealth", FieldValue(uint32_t{0}))}});
      // The score goes to controller 0, the attacker named in the event.
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kController, "", 0,
                               {set("m_iScore", FieldValue(int32_t{2}))}});
      // The dead player's rifle is removed ...
      tick.entities.push_back({EntityOpKind::Delete, MatchLayout::kWeapon + 12, "", 0, {}});
    }
    if (t == kRespawnWeaponTick) {
      // ... and its slot reused by a dropped deagle with a new serial.
      tick.entities.push_back({EntityOpKind::Create, MatchLayout::kWeapon + 12, "CDEagle", kWeaponSerial + 1,
                               {set("m_iClip1", FieldValue(int32_t{7})),
                                set("m_iItemDefinitionIndex", FieldValue(uint16_t{1})),
                                set("m_hOwnerEntity", FieldValue(uint32_t{0xFFFFFF}))}});
    }
    // Phase change, round end and the player summary share one tick, and 20 ordinary ticks follow
    // it.
    if (t == kTerminalTick) {
      set_phase(tick, 5, false);
      tick.events.push_back({"round_end", {int32_t{2}, int32_t{9}, std::string("#SFUI_Notice_Terrorists_Win")}});
      tick.messages.push_back(end_of_match(players));
    }
    script.ticks.push_back(std::move(tick));
  }
  return script;
}

// Reworks small_match so that some values come from class baselines instead of the Create ops, and
// marks full packets at a regular distance. The entities should end up with the same values as
// before.
DemoScript recording_layout_match() {
  DemoScript script = small_match(false);
  const MatchPlayer host = match_players().front();
  // Has to equal the value match_creates gives the sky, since the baseline takes its place.
  const FieldValue sky_material(uint64_t{0xA11CE0000000002Aull});
  // A baseline belongs to the class, so all ten controllers share the host's name and id. The
  // other nine still assign their own when they are created.
  for (ClassSpec& c : script.classes) {
    if (c.name == "CCSPlayerController")
      c.baseline = {set("m_iszPlayerName", FieldValue(host.name)), set("m_steamID", FieldValue(host.xuid))};
    // Appends to the baseline the schema already gave the sky, keeping its brightness and enabled
    // values.
    if (c.name == "CEnvSky" && c.baseline) c.baseline->push_back(set("m_hSkyMaterial", sky_material));
  }
  // Only the first tick is searched, because the controller and the sky are created there.
  for (EntityOp& op : script.ticks.front().entities) {
    const char* inherited = op.index == MatchLayout::kController ? "m_iszPlayerName"
                            : op.index == MatchLayout::kSky      ? "m_hSkyMaterial"
                                                                 : nullptr;
    if (inherited == nullptr) continue;
    // One condition serves both entities: the controller loses its name and id, and the sky loses
    // only the material, as it has no m_steamID.
    std::erase_if(op.fields, [&](const FieldAssign& f) { return f.name == inherited || f.name == "m_steamID"; });
  }
  for (TickScript& tick : script.ticks) tick.full_packet = tick.tick % kRecordingLayoutFullPacketEvery == 0;
  return script;
}

// Scripts only the first tick and leaves the rest to a generator, so memory use does not grow with
// the target size. The generator captures by copy because it outlives the locals of this function.
DemoScript long_match(uint64_t target_bytes) {
  DemoScript script;
  script.header.map_name = "de_vantora_long";
  add_match_schema(script);
  const auto players = match_players();
  const float interval = script.server.tick_interval;
  constexpr uint32_t kProps = 200;
  constexpr uint32_t kFullPacketEvery = 64 * 60;

  TickScript first;
  first.tick = 1;
  first.entities = match_creates(players, false, interval);
  for (uint32_t p = 0; p < kProps; ++p) {
    // Props stand 17 units apart on x, from -2000 to 1383, and y repeats every 50 props.
    EntityOp prop{EntityOpKind::Create, MatchLayout::kProps + p, "CDynamicProp", 1 + p % 1000,
                  body_at(-2000.0f + 17.0f * static_cast<float>(p), 900.0f - 9.0f * static_cast<float>(p % 50), 32.0f)};
    prop.fields.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_hModel", FieldValue(uint64_t{0xD00D0000ull + p % 23})));
    prop.fields.push_back(set("m_nRenderMode", FieldValue(uint8_t{0})));
    prop.fields.push_back(set("m_clrRender", FieldValue(uint32_t{0xFFFFFFFFu})));
    first.entities.push_back(std::move(prop));
  }
  for (size_t i = 0; i < players.size(); ++i) first.events.push_back(connect_event(players[i], i));
  // match_creates has already listed phase 0 and warm-up on in this op. The live values for the
  // same names are added behind them, so the order of the list matters.
  for (EntityOp& op : first.entities)
    if (op.index == MatchLayout::kRulesProxy) {
      op.fields.push_back(set("m_pGameRules.m_gamePhase", FieldValue(int32_t{3})));
      op.fields.push_back(set("m_pGameRules.m_bWarmupPeriod", FieldValue(false)));
    }
  script.ticks.push_back(std::move(first));

  // Stateless: the tick follows from what was written, so the script builds the same demo
  // every time it is used.
  script.tick_generator = [=](const BuildProgress& progress, TickScript& tick) {
    // The size is checked before a tick is built, so the demo can pass the target by up to the
    // last tick's size. A target of 0 adds no generated tick.
    if (progress.bytes_written >= target_bytes) return false;
    // With the one scripted tick written, the first generated tick is number 2.
    const uint32_t t = static_cast<uint32_t>(progress.ticks_written) + 1;
    tick.tick = t;
    for (size_t i = 0; i < players.size(); ++i)
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kPawn + static_cast<uint32_t>(i), "", 0,
                               pawn_move(t, i, interval)});
    // A handful of props wobble every tick.
    for (uint32_t k = 0; k < 8; ++k) {
      // Eight steps of 25 span the 200 props exactly, so the props of one tick are all different:
      // tick 2 picks 14, 39 and so on up to 189.
      const uint32_t p = (t * 7 + k * 25) % kProps;
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kProps + p, "", 0,
                               {set("m_flGlowTime", FieldValue(static_cast<float>(t) * interval))}});
    }
    if (t % 2 == 0) tick.messages.push_back(user_commands(t, all_slots(players.size()), static_cast<float>(t % 360)));
    if (t % 8 == 0) {
      // Cycles through all ten players, unlike small_match, as nobody dies here. Tick 8 picks
      // player 1 and sets that clip to 29.
      const int32_t shooter = static_cast<int32_t>((t / 8) % players.size());
      tick.events.push_back({"weapon_fire", {shooter + 2, std::string("weapon_ak47"), false}});
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kWeapon + 2 * static_cast<uint32_t>(shooter), "", 0,
                               {set("m_iClip1", FieldValue(int32_t{30 - static_cast<int32_t>(t / 8) % 30}))}});
    }
    // The round count follows from the tick, so no counter is kept between calls: tick 1280 writes
    // 2.
    if (t % 640 == 0) {
      tick.events.push_back({"round_start", {int32_t{115}, int32_t{0}, std::string("BOMB TARGET")}});
      tick.entities.push_back({EntityOpKind::Update, MatchLayout::kRulesProxy, "", 0,
                               {set("m_pGameRules.m_totalRoundsPlayed", FieldValue(static_cast<int32_t>(t / 640)))}});
    }
    // The first full packet falls on tick 3840, a minute in at 64 ticks per second.
    tick.full_packet = t % kFullPacketEvery == 0;
    return true;
  };
  return script;
}

}  // namespace vantora::testing
