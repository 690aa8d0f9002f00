// The events match: every source of event rows and records the module's second pass reads.
#include <string>

#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

using E = EventsMatch;

constexpr uint32_t kPawnSerial = 40;
constexpr uint32_t kWeaponSerial = 60;
// Subtracted from a 64-bit Steam id to get the 32-bit account id that the rank and item messages
// carry.
constexpr uint64_t kSteamId64Base = 76561197960265728ull;

FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }

FieldSpec plain(std::string name, std::string type) { return {.name = std::move(name), .type = std::move(type)}; }

// The pointer leads into script.serializers, so it is valid only until that vector grows. The
// result is null if no serializer has the name.
SerializerSpec* serializer(DemoScript& script, std::string_view name) {
  for (SerializerSpec& s : script.serializers)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

// Extends the match schema, so the script must already hold CCSGameRules and CCSPlayerPawn: both
// are looked up and changed in place.
void add_event_schema(DemoScript& script) {
  SerializerSpec* rules = serializer(script, "CCSGameRules");
  rules->fields.push_back(plain("m_eRoundWinReason", "int32"));
  rules->fields.push_back(plain("m_nRoundStartCount", "uint8"));
  rules->fields.push_back(plain("m_nRoundEndCount", "uint8"));
  rules->fields.push_back(plain("m_nMatchEndCount", "uint8"));

  // Within this list, too, an entry type stands before the services that hold it, and the insert
  // below keeps that order.
  std::vector<SerializerSpec> services = {
      {"SellbackPurchaseEntry_t", 0,
       {plain("m_unDefIdx", "uint16"), plain("m_nCost", "int32"), plain("m_nPrevArmor", "int32"),
        plain("m_bPrevHelmet", "bool"), plain("m_hItem", "CEntityHandle")}},
      // The purchase vectors sit at index 0 of their services: index 1 is another list in the game.
      {"CCSPlayer_BuyServices", 0,
       {{.name = "m_vecSellbackPurchaseEntries", .type = "CUtlVectorEmbeddedNetworkVar< SellbackPurchaseEntry_t >",
         .serializer = "SellbackPurchaseEntry_t"}}},
      {"WeaponPurchaseCount_t", 0, {plain("m_nItemDefIndex", "uint16"), plain("m_nCount", "uint16")}},
      {"CCSPlayer_ActionTrackingServices", 0,
       {{.name = "m_weaponPurchasesThisRound", .type = "CUtlVectorEmbeddedNetworkVar< WeaponPurchaseCount_t >",
         .serializer = "WeaponPurchaseCount_t"}}},
  };
  // Held serializers come before the serializer that holds them.
  auto pawn = script.serializers.begin();
  while (pawn->name != "CCSPlayerPawn") ++pawn;
  // The insert may move the whole vector, which makes the rules pointer and the pawn iterator
  // stale. This is why the rules fields are added before it and the pawn is looked up again after
  // it.
  script.serializers.insert(pawn, services.begin(), services.end());
  SerializerSpec* p = serializer(script, "CCSPlayerPawn");
  p->fields.push_back({.name = "m_pBuyServices", .type = "CCSPlayer_BuyServices*", .serializer = "CCSPlayer_BuyServices"});
  p->fields.push_back({.name = "m_pActionTrackingServices",
                       .type = "CCSPlayer_ActionTrackingServices*",
                       .serializer = "CCSPlayer_ActionTrackingServices"});
}

namespace {

// Pairs the message number with the encoded bytes, the form in which a tick carries its messages.
RawMessage raw(uint32_t type, const auto& message) { return {type, tessel::proto::encode(message)}; }

// Callers give the short field names, and the prefix places them below the rules proxy:
// "m_nRoundEndCount" becomes "m_pGameRules.m_nRoundEndCount". The fields are taken by value, so
// the renaming stays local.
EntityOp rules_update(std::vector<FieldAssign> fields) {
  for (FieldAssign& f : fields) f.name = "m_pGameRules." + f.name;
  return {EntityOpKind::Update, MatchLayout::kRulesProxy, "", 0, std::move(fields)};
}

// Slot 0 of a pawn's purchase lists: bought (count 1) or sold (count 0).
EntityOp purchase(size_t player, uint16_t def_index, int32_t cost, uint32_t item, uint16_t count) {
  // The pawns lie at consecutive indexes in player order: player 5 is entity kPawn + 5.
  const uint32_t pawn = MatchLayout::kPawn + static_cast<uint32_t>(player);
  // Holders come before what they hold: first the service, then its list with the value 1, then
  // the fields of element 0000. The sellback entry and the purchase count name the same def_index,
  // which ties the two lists together.
  return {EntityOpKind::Update, pawn, "", 0,
          {set("m_pBuyServices", FieldValue(true)),
           set("m_pBuyServices.m_vecSellbackPurchaseEntries", FieldValue(uint32_t{1})),
           set("m_pBuyServices.m_vecSellbackPurchaseEntries.0000.m_unDefIdx", FieldValue(def_index)),
           set("m_pBuyServices.m_vecSellbackPurchaseEntries.0000.m_nCost", FieldValue(cost)),
           set("m_pBuyServices.m_vecSellbackPurchaseEntries.0000.m_hItem", FieldValue(entity_handle(item, kWeaponSerial))),
           set("m_pActionTrackingServices", FieldValue(true)),
           set("m_pActionTrackingServices.m_weaponPurchasesThisRound", FieldValue(uint32_t{1})),
           set("m_pActionTrackingServices.m_weaponPurchasesThisRound.0000.m_nItemDefIndex", FieldValue(def_index)),
           set("m_pActionTrackingServices.m_weaponPurchasesThisRound.0000.m_nCount", FieldValue(count))}};
}

// Changes the count of element 0000 and nothing else. It sets neither the service nor the list, so
// a purchase of the same player has to come before it.
EntityOp purchase_count(size_t player, uint16_t count) {
  return {EntityOpKind::Update, MatchLayout::kPawn + static_cast<uint32_t>(player), "", 0,
          {set("m_pActionTrackingServices.m_weaponPurchasesThisRound.0000.m_nCount", FieldValue(count))}};
}

tessel::proto::CEconItemPreviewDataBlock item(uint32_t account, uint64_t itemid, uint32_t defindex, uint32_t paint,
                                              uint32_t seed, const char* name) {
  tessel::proto::CEconItemPreviewDataBlock b;
  b.accountid = account;
  b.itemid = itemid;
  b.defindex = defindex;
  b.paintindex = paint;
  b.rarity = 4;
  b.quality = 4;
  // The field is an integer that holds the bits of a float: the exponent bits are 124, and 124 -
  // 127 gives 2^-3.
  b.paintwear = 0x3E000000;  // 0.125 as sent
  b.paintseed = seed;
  // Without a name the field stays unset, which is not the same as an empty name.
  if (name != nullptr) b.customname = name;
  b.inventory = 3;
  b.dropreason = 1;
  return b;
}

// Three senders: a player found through his controller, a text without any sender fields, and an
// entity index that belongs to no controller.
std::vector<RawMessage> chat_messages(const std::vector<MatchPlayer>& players) {
  tessel::proto::CUserMessageSayText2 say;
  say.entityindex = static_cast<int32_t>(MatchLayout::kController);  // player 0's controller
  say.chat = true;
  say.messagename = "Cstrike_Chat_All";
  say.param1 = players[0].name;
  // The byte 0xFF occurs nowhere in valid UTF-8. The space after it also ends the hex escape,
  // which would otherwise take in any hex digits that follow.
  say.param2 = "gg \xFF wp";  // not UTF-8: the parse goes on with U+FFFD
  tessel::proto::CUserMessageSayText text;
  text.text = "Server restarting in 10 seconds";
  tessel::proto::CUserMessageSayText2 stranger;
  stranger.entityindex = 77;  // no controller there
  stranger.param2 = "who?";
  return {raw(tessel::proto::UM_SayText2, say), raw(tessel::proto::UM_SayText, text),
          raw(tessel::proto::UM_SayText2, stranger)};
}

RawMessage convars() {
  tessel::proto::CNetMsgSetConVar message;
  auto& cvars = message.convars.emplace().cvars;
  // The std::pair of the first entry fixes the element type, so the other two can be plain braces.
  for (auto [name, value] : {std::pair{"mp_roundtime", "1.92"}, {"mp_freezetime", "15"}, {"sv_cheats", ""}}) {
    tessel::proto::CMsgCVarsCVar v;
    v.name = name;
    // An empty text leaves the value unset, so the cvar is sent with its name alone.
    if (*value != '\0') v.value = value;
    cvars.push_back(std::move(v));
  }
  return raw(tessel::proto::net_SetConVar, message);
}

std::vector<RawMessage> voice(const std::vector<MatchPlayer>& players) {
  tessel::proto::CSvcMsgVoiceData data;
  auto& audio = data.audio.emplace();
  audio.format = 1;
  // The length is given because the data contains a zero byte: built from the literal alone, the
  // string would end after 3 of its 5 bytes.
  audio.voice_data = std::string("\x01\x02\x03\x00\xFF", 5);
  audio.sequence_bytes = 5;
  audio.section_number = 2;
  audio.sample_rate = 24000;
  data.client = 0;
  data.xuid = players[0].xuid;
  // The audio part is never created here, so this message names a client and an xuid but has no
  // sound.
  tessel::proto::CSvcMsgVoiceData no_audio;
  no_audio.client = 1;
  no_audio.xuid = players[1].xuid;
  // A broken voice message is dropped, and the packet goes on.
  return {raw(tessel::proto::svc_VoiceData, data),
          raw(tessel::proto::svc_VoiceData, no_audio),
          {tessel::proto::svc_VoiceData, {0x0A, 0x7F}}};
}

RawMessage ranks(const std::vector<MatchPlayer>& players) {
  tessel::proto::CCsUsrMsgServerRankUpdate message;
  for (size_t i : {size_t{0}, size_t{5}}) {
    tessel::proto::CCsUsrMsgServerRankUpdateRankUpdate u;
    // The difference is the account id: an xuid of the base plus 40 gives 40.
    u.account_id = static_cast<int32_t>(players[i].xuid - kSteamId64Base);
    u.rank_old = 10;
    u.rank_new = 11;
    // The empty optional makes the whole expression an optional, so player 0 has 120 wins and
    // player 5 has no win count at all, rather than 0.
    u.num_wins = i == 0 ? 120 : std::optional<int32_t>();
    u.rank_change = 1.5f;
    u.rank_type_id = 12;
    message.rank_update.push_back(u);
  }
  tessel::proto::CCsUsrMsgServerRankUpdateRankUpdate unknown;
  unknown.account_id = 12345;  // no such player
  message.rank_update.push_back(unknown);
  return raw(tessel::proto::CS_UM_ServerRankUpdate, message);
}

RawMessage item_drops() {
  tessel::proto::CCsUsrMsgSendPlayerItemDrops message;
  message.entity_updates.push_back(item(40, 9001, 7, 44, 321, "Lucky"));
  tessel::proto::CEconItemPreviewDataBlock no_def = item(41, 9002, 0, 0, 0, nullptr);
  // The helper always sets a defindex, so it is removed afterwards: a missing index and an index
  // of 0 are different inputs to a parser.
  no_def.defindex.reset();
  message.entity_updates.push_back(no_def);
  return raw(tessel::proto::CS_UM_SendPlayerItemDrops, message);
}

// Mixes missing and zero values on purpose of the contrast: origin has no y, while angles.z is set
// to 0 and must arrive as 0. The shooter is given as an entity handle, built from the pawn index
// of player 0 and its serial.
RawMessage bullets() {
  tessel::proto::CMsgTeFireBullets message;
  auto& origin = message.origin.emplace();
  origin.x = 100.5f;
  origin.z = 64.0f;  // no y
  auto& angles = message.angles.emplace();
  angles.x = 2.5f;
  angles.y = 90.0f;
  angles.z = 0.0f;
  message.weapon_id = 7;
  message.item_def_index = 7;
  message.mode = 0;
  message.seed = 12345;
  message.player = entity_handle(MatchLayout::kPawn, kPawnSerial);
  message.inaccuracy = 0.01f;
  message.recoil_index = 1.0f;
  message.spread = 0.002f;
  message.sound_type = 3;
  message.num_bullets_remaining = 29;
  message.attack_type = 1;
  message.player_inair = false;
  message.player_scoped = false;
  message.tick = 99;
  return raw(tessel::proto::GE_FireBulletsId, message);
}

RawMessage bullet_hit() {
  tessel::proto::CMsgPlayerBulletHit message;
  // The players are given by slot here, not by entity handle as in the bullets message.
  message.attacker_slot = 0;
  message.victim_slot = 5;
  auto& pos = message.victim_pos.emplace();
  pos.x = 10.0f;
  pos.y = 20.0f;
  pos.z = 30.0f;
  message.hit_group = 1;
  message.penetration_count = 0;
  message.is_kill = false;  // no damage: a missing value
  return raw(tessel::proto::GE_PlayerBulletHitId, message);
}

// Two players with three items each. The item ids are derived from the player's position, so no
// two skins share one: player 0 has 7000 and 8000, player 1 has 7001 and 8001.
RawMessage end_of_match_with_items(const std::vector<MatchPlayer>& players) {
  tessel::proto::CCsUsrMsgEndOfMatchAllPlayersData message;
  for (size_t i = 0; i < 2; ++i) {
    tessel::proto::CCsUsrMsgEndOfMatchAllPlayersDataPlayerData p;
    p.slot = static_cast<int32_t>(i);
    p.xuid = players[i].xuid;
    p.name = players[i].name;
    p.teamnumber = players[i].team;
    // Only this item carries the owner's account id; the other two have account 0, so their owner
    // is known only from the player entry around them.
    p.items.push_back(item(static_cast<uint32_t>(players[i].xuid - kSteamId64Base), 7000 + i, 7, 180, 11, nullptr));
    p.items.push_back(item(0, 0, 42, 0, 0, nullptr));  // itemid 0: no skin record
    p.items.push_back(item(0, 8000 + i, 1, 37, 12, "Deagle"));
    message.allplayerdata.push_back(std::move(p));
  }
  message.scene = 1;
  return raw(tessel::proto::CS_UM_EndOfMatchAllPlayersData, message);
}

}  // namespace

// Builds the script tick by tick. Each step is a separate test on the tick number, not a chain of
// alternatives, so steps that share a tick would all be added to it.
DemoScript events_match() {
  DemoScript script;
  script.header.map_name = "de_vantora_events";
  // This order is required: the event schema changes serializers that the match schema adds.
  add_match_schema(script);
  add_event_schema(script);
  const auto players = match_players();
  const float interval = script.server.tick_interval;

  for (uint32_t t = 1; t <= E::kTicks; ++t) {
    TickScript tick;
    tick.tick = t;
    tick.full_packet = t % E::kFullPacketEvery == 0;
    if (t == 1) {
      tick.entities = match_creates(players, false, interval);
      // The match creates are extended with the counters that the event schema added. Their start
      // value of 0 makes the later updates visible steps, such as 0 to 1 at the round start.
      for (EntityOp& op : tick.entities)
        if (op.index == MatchLayout::kRulesProxy)
          for (const char* counter : {"m_nRoundStartCount", "m_nRoundEndCount", "m_nMatchEndCount"})
            op.fields.push_back(set(std::string("m_pGameRules.") + counter, FieldValue(uint8_t{0})));
      for (size_t i = 0; i < players.size(); ++i) tick.events.push_back(connect_event(players[i], i));
    }
    if (t == E::kCvarTick) tick.messages.push_back(convars());
    if (t == E::kRoundStartTick) tick.entities.push_back(rules_update({set("m_nRoundStartCount", FieldValue(uint8_t{1}))}));
    if (t == E::kBuyTick) tick.entities.push_back(purchase(0, 7, 2700, MatchLayout::kWeapon, 1));
    // Only the count drops to 0; the sellback entry keeps its item and cost from the purchase.
    if (t == E::kSellTick) tick.entities.push_back(purchase_count(0, 0));
    // Repeats the first purchase with the same values, so compared with the state after the sale
    // only the count changes, from 0 back to 1.
    if (t == E::kRebuyTick) tick.entities.push_back(purchase(0, 7, 2700, MatchLayout::kWeapon, 1));
    // Another player, item and weapon entity, so this purchase cannot be confused with those of
    // player 0.
    if (t == E::kSecondBuyTick) tick.entities.push_back(purchase(5, 1, 700, MatchLayout::kWeapon + 10, 1));
    if (t == E::kChatTick) {
      for (RawMessage& m : chat_messages(players)) tick.messages.push_back(std::move(m));
    }
    if (t == E::kVoiceTick) {
      for (RawMessage& m : voice(players)) tick.messages.push_back(std::move(m));
    }
    if (t == E::kRankTick) tick.messages.push_back(ranks(players));
    if (t == E::kDropsTick) tick.messages.push_back(item_drops());
    if (t == E::kBulletTick) {
      tick.messages.push_back(bullets());
      tick.messages.push_back(bullet_hit());
    }
    if (t == E::kHurtTick) {
      // Player 6 (user id 8) hurt and killed by player 0 (user id 2).
      tick.events.push_back({"player_hurt", {int32_t{8}, int32_t{2}, int32_t{0}, int32_t{0}, std::string("ak47"),
                                             int32_t{100}, int32_t{1}}});
      // Values go by position: their number and kinds have to match the declared keys of the
      // event, or the event encoder refuses the event.
      tick.events.push_back({"player_death", {int32_t{8}, int32_t{2}, std::string("ak47"), true, 12.5f}});
    }
    // Reason, end counter and rounds played change in a single update, so a reader sees all three
    // together.
    if (t == E::kRoundEndTick)
      tick.entities.push_back(rules_update({set("m_eRoundWinReason", FieldValue(int32_t{9})),
                                            set("m_nRoundEndCount", FieldValue(uint8_t{1})),
                                            set("m_totalRoundsPlayed", FieldValue(int32_t{1}))}));
    if (t == E::kRoundTwoTick) tick.entities.push_back(rules_update({set("m_nRoundStartCount", FieldValue(uint8_t{2}))}));
    if (t == E::kMatchEndTick) {
      tick.entities.push_back(rules_update({set("m_nMatchEndCount", FieldValue(uint8_t{1}))}));
      tick.messages.push_back(end_of_match_with_items(players));
    }
    // Ticks without any step are added as well, so the script runs from 1 to kTicks without a gap.
    script.ticks.push_back(std::move(tick));
  }
  return script;
}

}  // namespace vantora::testing
