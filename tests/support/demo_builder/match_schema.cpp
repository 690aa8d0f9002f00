// The CS2-like schema of the match scenarios and the message helpers they share.
#include "tests/support/demo_builder/scenarios.h"

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/writer/var_int.h"

namespace vantora::testing {
namespace {

// Describes a float sent as a whole number of the given bits, spread over low to high. Values
// outside that range have no exact encoding.
FieldSpec quantized(std::string name, int32_t bits, float low, float high, int32_t flags = 0) {
  return {.name = std::move(name), .type = "CNetworkedQuantizedFloat", .bit_count = bits, .low_value = low,
          .high_value = high, .encode_flags = flags};
}
// A field without special encoding settings. send_node stays empty for a field that sits directly
// in its serializer.
FieldSpec plain(std::string name, std::string type, std::string send_node = {}) {
  return {.name = std::move(name), .type = std::move(type), .send_node = std::move(send_node)};
}

// The counterpart of body_at: a cell number per axis plus an offset inside the cell. With 15 bits
// over 128 units the offsets have a step of about 0.004, so a decoded position can differ slightly
// from the scripted one.
std::vector<FieldSpec> body_fields() {
  return {plain("m_cellX", "uint16"),
          plain("m_cellY", "uint16"),
          plain("m_cellZ", "uint16"),
          quantized("m_vecX", 15, 0.0f, 128.0f),
          quantized("m_vecY", 15, 0.0f, 128.0f),
          quantized("m_vecZ", 15, 0.0f, 128.0f),
          plain("m_hModel", "CStrongHandle< InfoForResourceTypeCModel >", "m_skeletonInstance.m_modelState"),
          plain("m_MeshGroupMask", "uint64", "m_skeletonInstance.m_modelState")};
}

// One layout shared by the three weapon classes, which lets match_creates use the same field names
// whatever gun a player gets. m_pReserveAmmo is a fixed array and m_Attributes a vector of nested
// serializers, and their elements are addressed by a four-digit position such as 0000.
std::vector<FieldSpec> weapon_fields() {
  return {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"},
          plain("m_iClip1", "int32"),
          plain("m_pReserveAmmo", "int32[2]"),
          plain("m_hOwnerEntity", "CHandle< CBaseEntity >"),
          plain("m_iItemDefinitionIndex", "uint16", "m_AttributeManager.m_Item"),
          plain("m_iItemIDHigh", "uint32", "m_AttributeManager.m_Item"),
          plain("m_iItemIDLow", "uint32", "m_AttributeManager.m_Item"),
          {.name = "m_Attributes",
           .type = "CUtlVectorEmbeddedNetworkVar< CEconItemAttribute >",
           .send_node = "m_AttributeManager.m_Item.m_NetworkedDynamicAttributes",
           .serializer = "CEconItemAttribute"},
          plain("m_nFallbackPaintKit", "int32"),
          plain("m_nFallbackSeed", "int32"),
          plain("m_flFallbackWear", "float32"),
          plain("m_szCustomName", "char[161]", "m_AttributeManager.m_Item"),
          plain("m_flSimulationTime", "float32")};
}

}  // namespace

// The index takes the low 14 bits and the serial the bits above. Serial 40 with index 100 gives 40
// * 16384 + 100 = 655460. An index of 16384 or more would spill into the serial.
uint32_t entity_handle(uint32_t index, uint32_t serial) { return (serial << 14) | index; }

// The order is part of the contract: the position is the slot, and the user id is the position
// plus 2. The scenarios also pick players by position, such as 0 for the attacker, 2 for the
// rename and 6 for the victim. Bots have xuid 0.
std::vector<MatchPlayer> match_players() {
  return {{"Aurora", 76561198000000001ull, false, 2}, {"Birch", 76561198000000002ull, false, 2},
          {"Cobalt", 76561198000000003ull, false, 2}, {"Dune", 76561198000000004ull, false, 2},
          {"BOT Eddie", 0, true, 2},                  {"Fjord", 76561198000000006ull, false, 3},
          {"Garnet", 76561198000000007ull, false, 3}, {"Halo", 76561198000000008ull, false, 3},
          {"Iris", 76561198000000009ull, false, 3},   {"BOT Jack", 0, true, 3}};
}

// Fills in what the match scenarios refer to: serializers, classes with baselines, string tables
// and events. Call it once on a fresh script, since a second call would append the serializers,
// classes and tables again. Serializers nested in others are pushed ahead of those that name them.
void add_match_schema(DemoScript& script) {
  auto& s = script.serializers;
  s.push_back({"CBodyComponentBaseAnimGraph", 0, body_fields()});
  s.push_back({"CEconItemAttribute", 0,
               {plain("m_iAttributeDefinitionIndex", "uint16"), plain("m_flValue", "float32"),
                plain("m_flInitialValue", "float32"), plain("m_nRefundableCurrency", "int32"),
                plain("m_bSetBonus", "bool")}});
  // Has no fields of its own and stands for the mode rules outside deathmatch.
  s.push_back({"CCSGameModeRules", 0, {}});
  s.push_back({"CCSGameModeRules_Deathmatch", 0,
               {plain("m_flDMBonusStartTime", "GameTime_t"), plain("m_flDMBonusTimeLength", "float32"),
                plain("m_sDMBonusWeapon", "CUtlString")}});
  // The mode rules field names the plain serializer as its default and lists the deathmatch one as
  // an alternative. match_creates selects between them with 0 and 1.
  s.push_back({"CCSGameRules", 0,
               {plain("m_bFreezePeriod", "bool"), plain("m_bWarmupPeriod", "bool"),
                plain("m_fWarmupPeriodEnd", "GameTime_t"), plain("m_gamePhase", "int32"),
                plain("m_totalRoundsPlayed", "int32"), plain("m_nRoundsPlayedThisPhase", "int32"),
                plain("m_fRoundStartTime", "GameTime_t"), plain("m_iRoundTime", "int32"),
                plain("m_bHasMatchStarted", "bool"),
                {.name = "m_pGameModeRules", .type = "CCSGameModeRules*", .serializer = "CCSGameModeRules",
                 .polymorphic_types = {"CCSGameModeRules_Deathmatch"}}}});
  s.push_back({"CCSGameRulesProxy", 0, {{.name = "m_pGameRules", .type = "CCSGameRules*", .serializer = "CCSGameRules"}}});
  s.push_back({"CCSPlayerController_InGameMoneyServices", 0,
               {plain("m_iAccount", "int32"), plain("m_iStartAccount", "int32"), plain("m_iCashSpentThisRound", "int32")}});
  // The weapon list has variable length, so match_creates fills it through array_assign, while the
  // active weapon is a single handle.
  s.push_back({"CCSPlayer_WeaponServices", 0,
               {plain("m_hMyWeapons", "CNetworkUtlVectorBase< CHandle< CBasePlayerWeapon > >"),
                plain("m_hActiveWeapon", "CHandle< CBasePlayerWeapon >")}});
  for (const char* weapon : {"CAK47", "CDEagle", "CKnife"}) s.push_back({weapon, 0, weapon_fields()});
  // Money lives in a nested serializer behind a pointer field, which is why match_creates assigns
  // the pointer itself before the account values.
  s.push_back({"CCSPlayerController", 0,
               {plain("m_iszPlayerName", "char[128]"), plain("m_steamID", "uint64"), plain("m_iTeamNum", "uint8"),
                plain("m_hPlayerPawn", "CHandle< CCSPlayerPawn >"), plain("m_bPawnIsAlive", "bool"),
                plain("m_iPawnHealth", "uint32"), plain("m_iPawnArmor", "int32"), plain("m_iScore", "int32"),
                plain("m_iConnected", "PlayerConnectedState"), plain("m_szClan", "char[32]"),
                {.name = "m_pInGameMoneyServices", .type = "CCSPlayerController_InGameMoneyServices*",
                 .serializer = "CCSPlayerController_InGameMoneyServices"}}});
  // This layout mixes several float encodings: plain for the simulation time, qangle_precise for
  // the eye angles, coord for the velocity and 8 bits over 0 to 10 for the flash duration, a step
  // of about 0.04.
  s.push_back({"CCSPlayerPawn", 0,
               {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"},
                plain("m_iHealth", "int32"), plain("m_ArmorValue", "int32"), plain("m_iTeamNum", "uint8"),
                plain("m_lifeState", "uint8"), plain("m_flSimulationTime", "float32"),
                {.name = "m_angEyeAngles", .type = "QAngle", .encoder = "qangle_precise"},
                {.name = "m_vecAbsVelocity", .type = "Vector", .encoder = "coord"},
                {.name = "m_pWeaponServices", .type = "CCSPlayer_WeaponServices*", .serializer = "CCSPlayer_WeaponServices"},
                {.name = "m_flFlashDuration", .type = "float32", .bit_count = 8, .low_value = 0.0f, .high_value = 10.0f}}});
  s.push_back({"CCSTeam", 0,
               {plain("m_iTeamNum", "uint8"), plain("m_szTeamname", "char[129]"), plain("m_iScore", "int32"),
                plain("m_aPlayerControllers", "CNetworkUtlVectorBase< CHandle< CCSPlayerController > >")}});
  // m_flGlowTime is the field long_match changes on a few props each tick, so those updates leave
  // the position alone.
  s.push_back({"CDynamicProp", 0,
               {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"},
                plain("m_nRenderMode", "uint8"), plain("m_clrRender", "Color"), plain("m_flGlowTime", "GameTime_t")}});
  s.push_back({"CEnvCubemapFog", 0, {plain("m_bActive", "bool"), plain("m_flEndDistance", "float32")}});
  // The last two fields get their values from the class baseline below and not from the Create op.
  s.push_back({"CEnvSky", 0,
               {plain("m_hSkyMaterial", "CStrongHandle< InfoForResourceTypeIMaterial2 >"),
                plain("m_hSkyMaterialLightingOnly", "CStrongHandle< InfoForResourceTypeIMaterial2 >"),
                plain("m_bStartDisabled", "bool"), plain("m_vTintColor", "Color"),
                plain("m_flBrightnessScale", "float32"), plain("m_bEnabled", "bool")}});
  // Both classes have the same fields, so match_creates can build them in one loop and vary only
  // the name.
  for (const char* brush : {"CFuncBrush", "CFuncWater"})
    s.push_back({brush, 0,
                 {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"},
                  plain("m_iDisabled", "int32")}});
  s.push_back({"CGradientFog", 0, {plain("m_bIsEnabled", "bool"), plain("m_flFogStartDistance", "float32")}});

  // Classes by name order, ids ascending from 0, as the game numbers them.
  const char* classes[] = {"CAK47",       "CCSGameRulesProxy", "CCSPlayerController", "CCSPlayerPawn",
                           "CCSTeam",     "CDEagle",           "CDynamicProp",        "CEnvCubemapFog",
                           "CEnvSky",     "CFuncBrush",        "CFuncWater",          "CGradientFog",
                           "CKnife"};
  // The id is the list size before the push, so CAK47 gets 0 and CKnife 12. Each name here also
  // has a serializer of the same name above, and a new class needs both.
  for (const char* name : classes) script.classes.push_back({static_cast<int32_t>(script.classes.size()), name, {}});
  // A few classes carry an instance baseline, as every class of a recording does.
  for (ClassSpec& c : script.classes) {
    // New pawns rely on these values, since match_creates assigns neither field. Without them a
    // pawn would start with no stated health.
    if (c.name == "CCSPlayerPawn") c.baseline = {{"m_iHealth", FieldValue(int32_t{100})}, {"m_lifeState", FieldValue(uint8_t{0})}};
    // recording_layout_match appends the sky material to this baseline and skips the sky if there
    // is none.
    if (c.name == "CEnvSky") c.baseline = {{"m_flBrightnessScale", FieldValue(1.0f)}, {"m_bEnabled", FieldValue(true)}};
    // The Create op overrides this with the real clip, 30 at the start or 7 for the dropped
    // weapon.
    if (c.name == "CAK47" || c.name == "CDEagle") c.baseline = {{"m_iClip1", FieldValue(int32_t{0})}};
  }

  // These entries have keys only, with an empty value.
  script.string_tables.push_back({.name = "genericprecache",
                                  .entries = {{"models/weapons/v_rif_ak47.vmdl", {}, -1},
                                              {"models/weapons/v_pist_deagle.vmdl", {}, -1},
                                              {"models/weapons/v_knife_default_ct.vmdl", {}, -1},
                                              {"materials/skybox/sky_day02_05.vmat", {}, -1}}});
  // The loop below fills this table through back(), so no other table may be pushed in between.
  script.string_tables.push_back({.name = "userinfo"});
  const auto players = match_players();
  // The key is the slot as text, and the row number equals the slot as well. The rename in
  // small_match depends on that when it addresses row 2 without a key.
  for (size_t i = 0; i < players.size(); ++i)
    script.string_tables.back().entries.push_back(
        {std::to_string(i), player_info(players[i], static_cast<int32_t>(i + 2)), -1});

  // Events are assigned as a whole, which replaces any list the script had. Scenarios pass event
  // values without names, so the order and type of the keys here must match every place that
  // raises the event. begin_new_match has no keys and is raised with an empty list.
  script.events = {
      {1, "player_connect", {{"name", kEventKeyString}, {"index", kEventKeyByte}, {"userid", kEventKeyShort},
                             {"networkid", kEventKeyString}, {"xuid", kEventKeyUint64}, {"bot", kEventKeyBool}}},
      {2, "player_disconnect", {{"userid", kEventKeyShort}, {"reason", kEventKeyShort}, {"name", kEventKeyString},
                                {"networkid", kEventKeyString}, {"xuid", kEventKeyUint64}}},
      {3, "player_changename", {{"userid", kEventKeyShort}, {"oldname", kEventKeyString}, {"newname", kEventKeyString}}},
      {4, "round_start", {{"timelimit", kEventKeyLong}, {"fraglimit", kEventKeyLong}, {"objective", kEventKeyString}}},
      {5, "player_hurt", {{"userid", kEventKeyShort}, {"attacker", kEventKeyShort}, {"health", kEventKeyByte},
                          {"armor", kEventKeyByte}, {"weapon", kEventKeyString}, {"dmg_health", kEventKeyShort},
                          {"hitgroup", kEventKeyByte}}},
      {6, "player_death", {{"userid", kEventKeyShort}, {"attacker", kEventKeyShort}, {"weapon", kEventKeyString},
                           {"headshot", kEventKeyBool}, {"distance", kEventKeyFloat}}},
      {7, "weapon_fire", {{"userid", kEventKeyShort}, {"weapon", kEventKeyString}, {"silenced", kEventKeyBool}}},
      {8, "round_end", {{"winner", kEventKeyByte}, {"reason", kEventKeyByte}, {"message", kEventKeyString}}},
      {9, "begin_new_match", {}},
  };
}

// Used for the first userinfo rows and again for the rename, so both have the same form. The xuid
// fills two fields of the message, and for bots both are 0.
std::vector<uint8_t> player_info(const MatchPlayer& player, int32_t userid) {
  tessel::proto::CMsgPlayerInfo info;
  info.name = player.name;
  info.xuid = player.xuid;
  info.userid = userid;
  info.steamid = player.xuid;
  info.fakeplayer = player.bot;
  info.ishltv = false;
  return tessel::proto::encode(info);
}

// Builds one entry per slot, each with the same tick and yaw. An entry carries either a full
// command in data or a delta in delta_data, never both. An empty slot list gives a message without
// commands.
RawMessage user_commands(uint32_t tick, const std::vector<int32_t>& slots, float yaw, bool delta) {
  tessel::proto::CSvcMsgUserCommands message;
  for (int32_t slot : slots) {
    tessel::proto::CMsgServerUserCmd entry;
    entry.cmd_number = static_cast<int32_t>(tick);
    entry.player_slot = slot;
    entry.server_tick_executed = static_cast<int32_t>(tick);
    if (!delta) {
      tessel::proto::CSGOUserCmdPb cmd;
      auto& base = cmd.base.emplace();
      base.legacy_command_number = static_cast<int32_t>(tick);
      base.client_tick = static_cast<int32_t>(tick);
      // The button is down on multiples of 8 and up otherwise. Commands sent every 4 ticks
      // therefore press and release it in turn.
      base.buttons_pb.emplace().buttonstate1 = (tick % 8 == 0) ? 1u : 0u;
      auto& angles = base.viewangles.emplace();
      angles.x = 0.0f;
      angles.y = yaw;
      angles.z = 0.0f;
      base.forwardmove = 1.0f;
      // Even slots move one way and odd slots the other, so the entries of one message differ.
      base.leftmove = slot % 2 == 0 ? 0.5f : -0.5f;
      const auto bytes = tessel::proto::encode(cmd);
      entry.data = std::string(bytes.begin(), bytes.end());
    } else {
      // The view angles are left out here and added to the encoded bytes below, because a yaw of 0
      // needs a form of its own. The sideways movement is not part of the delta.
      tessel::proto::DeltaBaseUserCmdPb base;
      base.client_tick = static_cast<int32_t>(tick);
      base.forwardmove = 1.0f;
      base.buttons_pb.emplace().buttonstate1 = (tick % 8 == 0) ? 1u : 0u;
      std::vector<uint8_t> base_bytes = tessel::proto::encode(base);
      // The game's delta form marks a field present with its default by a key of wire type 7
      // and no value: here the view angles of a player looking straight ahead at yaw 0.
      if (yaw == 0.0f) {
        // Field number 4 is the view angles, and the key comes to 0x27, a single byte with nothing
        // after it.
        base_bytes.push_back((4u << 3) | 7u);
      } else {
        // A message holding only the angles is encoded onto the end of base_bytes. Protobuf fields
        // can simply follow one another, so the result reads as one message with all the fields.
        tessel::proto::DeltaBaseUserCmdPb angles_only;
        auto& angles = angles_only.viewangles.emplace();
        angles.y = yaw;
        tessel::proto::encode(angles_only, base_bytes);
      }
      // The base is not set on this object. It goes in by hand because base_bytes may contain the
      // special key, which is added as a raw byte and not through a message field.
      tessel::proto::DeltaCsgoUserCmdPb cmd;
      cmd.left_hand_desired = slot % 3 == 0;
      std::vector<uint8_t> bytes = {0x0A};  // field 1 (base), length-delimited
      // The length must count the angles too, so it can be written only once base_bytes is
      // complete.
      tessel::stream::write_var_u32_to_buf(bytes, base_bytes.size());
      bytes.insert(bytes.end(), base_bytes.begin(), base_bytes.end());
      // Appends the remaining fields of the outer message behind the base.
      tessel::proto::encode(cmd, bytes);
      entry.delta_data = std::string(bytes.begin(), bytes.end());
    }
    message.commands.push_back(std::move(entry));
  }
  return {tessel::proto::svc_UserCmds, tessel::proto::encode(message)};
}

// Lists the players in slot order with the same xuid, name, team and bot flag they were created
// with. A rename during the match shows up only if the caller passes the changed list, and
// small_match passes the original one.
RawMessage end_of_match(const std::vector<MatchPlayer>& players) {
  tessel::proto::CCsUsrMsgEndOfMatchAllPlayersData message;
  for (size_t i = 0; i < players.size(); ++i) {
    tessel::proto::CCsUsrMsgEndOfMatchAllPlayersDataPlayerData p;
    p.slot = static_cast<int32_t>(i);
    p.xuid = players[i].xuid;
    p.name = players[i].name;
    p.teamnumber = players[i].team;
    p.isbot = players[i].bot;
    message.allplayerdata.push_back(std::move(p));
  }
  message.scene = 1;
  return {tessel::proto::CS_UM_EndOfMatchAllPlayersData, tessel::proto::encode(message)};
}

}  // namespace vantora::testing
