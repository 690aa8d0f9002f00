// Ready-made demo scripts: a schema that covers every decoder kind and field model, a small
// 10-player match with the carriers later rewrites need, and benchmark matches of any size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/demo_builder/demo_script.h"

namespace vantora::testing {

struct MatchPlayer {
  std::string name;
  uint64_t xuid = 0;  // 0 for bots
  bool bot = false;
  uint8_t team = 2;   // 2 terrorists, 3 counter-terrorists
};

// Entity indexes and serials the match scenarios use.
struct MatchLayout {
  static constexpr uint32_t kController = 1;    // controllers 1..10
  static constexpr uint32_t kRulesProxy = 11;
  static constexpr uint32_t kTeams = 12;        // 12 and 13
  static constexpr uint32_t kSky = 14;
  static constexpr uint32_t kCubemapFog = 15;
  static constexpr uint32_t kGradientFog = 16;
  static constexpr uint32_t kBrushes = 17;      // 17, 18
  static constexpr uint32_t kWater = 19;
  static constexpr uint32_t kPawn = 100;        // pawns 100..109
  static constexpr uint32_t kWeapon = 200;      // weapons 200..219 (two per player)
  static constexpr uint32_t kProps = 300;       // static props of the benchmark matches
};

// Serial << 14 | index: the handle by which entities refer to each other.
uint32_t entity_handle(uint32_t index, uint32_t serial);

// The players of small_match(): 8 humans and 2 bots, five per team.
std::vector<MatchPlayer> match_players();

// Everything the match scenarios create at their first tick: controllers, pawns and weapons
// of the players, rules, teams, sky, fog and brushes.
std::vector<EntityOp> match_creates(const std::vector<MatchPlayer>& players, bool deathmatch, float interval);
// The "player_connect" event of a player in slot `slot` (user id slot + 2).
GameEventSpec connect_event(const MatchPlayer& p, size_t slot);

// Adds the serializers, classes, string tables and event descriptors of a CS2-like match
// (controllers, pawns, weapons, game rules with its game-mode pointer, teams, sky, fog and
// brush entities). The rules' game-mode pointer may hold the deathmatch object (type index 1).
void add_match_schema(DemoScript& script);

// A "userinfo" value: an encoded CMsgPlayerInfo.
std::vector<uint8_t> player_info(const MatchPlayer& player, int32_t userid);
// svc_UserCmds (76) with one command per given player slot: the game's full command in
// `data`, or with `delta` our delta form in `delta_data` (yaw 0 is written as the wire-type-7
// marker "view angles present, all zero").
RawMessage user_commands(uint32_t tick, const std::vector<int32_t>& slots, float yaw, bool delta = false);
// CS_UM_EndOfMatchAllPlayersData (375) naming every player.
RawMessage end_of_match(const std::vector<MatchPlayer>& players);

// Schema additions the richer scenarios share: the rules' round and match counters with the
// pawns' buy and action-tracking services; the grenade projectile, smoke and inferno classes.
void add_event_schema(DemoScript& script);
void add_utility_schema(DemoScript& script);

// Body fields that put an entity at a world position: cells of 512 units, world = (cell - 32)
// x 512 + offset. The offsets must fit the body serializer's quantized range.
std::vector<FieldAssign> body_position(const std::array<float, 3>& p);
// A smoke's voxel journal: its bytes, their count and the update counter.
std::vector<FieldAssign> voxel_frame_fields(const std::vector<uint8_t>& bytes, int32_t update_count);
// Fire cell `i` of an inferno: position, parent position and burning flag.
std::vector<FieldAssign> fire_cell_fields(size_t i, const std::array<float, 3>& position,
                                          const std::array<float, 3>& parent, bool burning);

// Every decoder kind and field model (simple, fixed array, variable array, fixed table,
// polymorphic pointer, variable table with a nested pointer), created, updated, deleted and
// re-created in a reused slot over a few ticks.
DemoScript schema_zoo();

// 10 players (controllers, pawns, two weapons each), rules, teams, sky, fog and brushes over
// 320 ticks at 64 ticks/s: connects, a name change, hurt/death/fire events, user commands,
// game phases warmup -> live -> terminal, end-of-match data, a weapon deleted and its slot reused.
// With `deathmatch` the rules' game-mode pointer holds the deathmatch object.
DemoScript small_match(bool deathmatch = false);

// small_match() laid out as the recordings are: the first player's controller takes its name
// and SteamID from the controller class's instance baseline (its create carries neither), the
// sky its material handle from the sky's baseline, and a full packet follows every
// kFullPacketEvery-th tick, so every carrier a rewrite must reach holds something.
DemoScript recording_layout_match();
inline constexpr uint32_t kRecordingLayoutFullPacketEvery = 40;

// A match whose events come from every source the module's second pass reads: round starts,
// a round end and the match end from the rules' counters, purchases, a sale and a re-buy
// from the pawns' buy and action-tracking services, chat and server text, console
// variables, voice, rank updates, item drops, end-of-match items, bullets and bullet hits,
// hurt and death events of players with SteamIDs; 400 ticks with a full packet every 40.
// Ticks and values of every event: see EventsMatch.
DemoScript events_match();

// What events_match() does when (ticks) and with what.
struct EventsMatch {
  static constexpr uint32_t kTicks = 400;
  static constexpr uint32_t kFullPacketEvery = 40;
  static constexpr uint32_t kCvarTick = 1;
  static constexpr uint32_t kRoundStartTick = 2;
  static constexpr uint32_t kBuyTick = 20;        // player 0 buys an AK-47 (slot 0, 2700)
  static constexpr uint32_t kSellTick = 30;       // and sells it
  static constexpr uint32_t kRebuyTick = 44;      // and buys into slot 0 again
  static constexpr uint32_t kSecondBuyTick = 45;  // player 5 buys a Desert Eagle (700), keeps it
  static constexpr uint32_t kChatTick = 50;
  static constexpr uint32_t kVoiceTick = 60;
  static constexpr uint32_t kRankTick = 70;
  static constexpr uint32_t kDropsTick = 90;
  static constexpr uint32_t kBulletTick = 100;
  static constexpr uint32_t kHurtTick = 110;
  static constexpr uint32_t kRoundEndTick = 150;  // reason 9, T win
  static constexpr uint32_t kRoundTwoTick = 160;
  static constexpr uint32_t kMatchEndTick = 300;
};

// Grenades, a smoke with voxel frame data, a fire with cells and two item drops (ticks and
// entities: see UtilityMatch). Players and their pawns as in small_match().
DemoScript utility_match();

// A benchmark match of at least `target_bytes`: the utility match's schema and players, eight
// grenades thrown in turn, a smoke whose 1024 voxel bytes change every 16 ticks and a fire of
// 64 cells, one of which changes every 8 ticks; a full packet per minute.
DemoScript long_utility_match(uint64_t target_bytes);

struct UtilityMatch {
  static constexpr uint32_t kPawnSerial = 40;  // the pawns' serial, as in the other matches
  static constexpr uint32_t kSerial = 80;      // of every utility entity
  // Entities: thrown by pawns 101 (HE), 105 and 106 (flashbangs), 104 (decoy, a bot: SteamID
  // 0, so no player record), 103 (a held HE grenade, class without "Projectile"), 100
  // (smoke), 102 (molotov); the orphan has no owner (0x3FFF).
  static constexpr uint32_t kSmoke = 400;
  static constexpr uint32_t kHe = 401;
  static constexpr uint32_t kFlashA = 402;
  static constexpr uint32_t kFlashB = 403;
  static constexpr uint32_t kMolotov = 404;
  static constexpr uint32_t kDecoy = 405;
  static constexpr uint32_t kHeldGrenade = 406;
  static constexpr uint32_t kOrphan = 407;
  static constexpr uint32_t kInferno = 500;
  // HE, flashbangs, decoy, held grenade and orphan are created at kThrowTick; the HE and
  // flashbang A move at +1; both flashbangs go at +2; the rest at +3.
  static constexpr uint32_t kThrowTick = 10;
  // Smoke: created (not active) at kSmokeTick, moved at +1, detonated with voxel bytes
  // 1, 2, 3, 4 (update 1) at kDetonateTick, bounced at +1, bytes 9, 8, 7, 6, 5, 255 (update 2)
  // at kVoxelTick, deleted at kSmokeEndTick.
  static constexpr uint32_t kSmokeTick = 20;
  static constexpr uint32_t kDetonateTick = 22;
  static constexpr uint32_t kVoxelTick = 24;
  static constexpr uint32_t kSmokeEndTick = 26;
  // Molotov created at kMolotovTick, moved at +1, replaced by the fire at kFireTick (cells 0
  // and 1 burning); cell 2 at kFireGrowTick; lifetime changes at +1, kFireBlockTick,
  // kFullPacketTick (followed by a full packet) and kAfterFullPacketTick; cell 0 goes out at
  // kFireOutTick; the fire ends at kFireEndTick.
  static constexpr uint32_t kMolotovTick = 30;
  static constexpr uint32_t kFireTick = 32;
  static constexpr uint32_t kFireGrowTick = 33;
  static constexpr uint32_t kFireBlockTick = 64;
  static constexpr uint32_t kFireOutTick = 70;
  static constexpr uint32_t kDropsTick = 90;
  static constexpr uint32_t kFullPacketTick = 100;
  static constexpr uint32_t kAfterFullPacketTick = 101;
  static constexpr uint32_t kFireEndTick = 130;
  static constexpr std::array<float, 3> kFireOrigin{10.0f, 20.0f, 30.0f};
  // The first item drop (the second has only an item id 77, definition 1 and seed 0).
  static constexpr uint32_t kDropAccount = 123456;
  static constexpr uint64_t kDropItemId = 0x8000000000000123ull;  // above 2^63
};

// A match whose weapons, gloves and agents carry cosmetics, and whose inventories hold two
// flashbangs, the bomb, a duplicated handle and an unknown item; 8 ticks, no full packet.
// Ticks and values: see CosmeticsMatch.
DemoScript cosmetics_match();

// What cosmetics_match() scripts. Players, pawns and weapons as in match_creates().
struct CosmeticsMatch {
  static constexpr uint32_t kTicks = 8;
  static constexpr uint32_t kCosmeticsTick = 2;  // every cosmetic below; agent kMapBasedAgent
  static constexpr uint32_t kRealAgentTick = 4;  // player 0's controller shows kRealAgent
  static constexpr uint32_t kAgentBackTick = 6;  // and the map-based default again
  static constexpr uint32_t kFireTicks[] = {3, 5, 7};
  static constexpr size_t kShooters[] = {0, 1, 5, 8};  // weapon_fire of these players (user id slot + 2)
  // Player 1's rifle is deleted, then created again in its slot with its old serial and as
  // many item changes (no definition index, a sticker kStickerSlot0 in slot 0).
  static constexpr uint32_t kRifleGoneTick = 4;
  static constexpr uint32_t kRifleBackTick = 6;

  static constexpr uint32_t kPawn0 = MatchLayout::kPawn;
  static constexpr uint32_t kRifle = MatchLayout::kWeapon;  // player 0's AK-47; its knife is kRifle + 1
  static constexpr uint32_t kPawn1 = MatchLayout::kPawn + 1;
  static constexpr uint32_t kPawn1Rifle = MatchLayout::kWeapon + 2;
  static constexpr uint32_t kPawn5Rifle = MatchLayout::kWeapon + 10;  // a Desert Eagle; knife + 1
  static constexpr uint32_t kDeadPawn = MatchLayout::kPawn + 8;       // player 8 dies at kCosmeticsTick
  static constexpr uint32_t kFlashbang = 220;    // carried by player 0, ammo 2
  static constexpr uint32_t kBomb = 221;         // owned by player 0, also listed by player 1
  static constexpr uint32_t kUnknownItem = 222;  // carried by player 1
  static constexpr uint16_t kUnknownDefinition = 9999;

  static constexpr uint32_t kRiflePaintKit = 180;
  static constexpr uint32_t kRifleSeed = 661;
  static constexpr float kRifleWear = 0.0123f;
  static constexpr uint32_t kRifleStatTrak = 1337;  // attribute 80 only
  static constexpr uint32_t kRifleItemIdHigh = 1;
  static constexpr uint32_t kRifleItemIdLow = 123456;
  static constexpr uint32_t kRifleAccountId = 39734273;
  static constexpr int32_t kRifleQuality = 9;
  static constexpr const char* kRifleName = "Vantora Fire";
  static constexpr uint32_t kStickerSlot0 = 5;
  static constexpr float kStickerSlot0Wear = 0.25f;
  static constexpr float kStickerSlot0Scale = 1.5f;
  static constexpr float kStickerSlot0Rotation = 30.0f;
  static constexpr float kStickerSlot0X = 0.1f;
  static constexpr float kStickerSlot0Y = -0.2f;
  static constexpr uint32_t kStickerSlot1 = 7;  // id only
  static constexpr uint32_t kStickerSlot2 = 9;  // wear 2.0: not reported
  static constexpr uint16_t kCharmAttribute = 299;
  static constexpr uint32_t kCharmId = 36;

  static constexpr uint32_t kGlovePaintKit = 10088;
  static constexpr uint32_t kGloveSeed = 12;
  static constexpr float kGloveWear = 0.33f;

  static constexpr uint32_t kPawn5PaintKit = 852;  // StatTrak -1 in m_nFallbackStatTrak
  static constexpr uint16_t kKarambit = 507;
  static constexpr uint16_t kMapBasedAgent = 5036;
  static constexpr uint16_t kRealAgent = 4613;
};

// A whole match of ten players with SteamIDs: six rounds with freeze times, sides switched
// after round 3, kills with damage and assists, a bomb plant with its explosion and one with a
// defuse, grenades of every kind, a smoke with a voxel journal and a fire per round, four
// sprays with scripted aim, player money, equipment values and team names; end-of-match items.
// Ticks and values: FullMatch.
DemoScript full_match();
// The full match as the game records bots and deaths without a killer: Pike is a bot (no
// SteamID, so no player record), Rook falls to his death (no attacker, weapon "world") and
// Sable kills himself with his own HE grenade in the last round; played in another part of
// the same map (see FullMatch).
DemoScript killers_match();
// The full match whose last round ends with a short stay far from every path: a player who
// survives it stands kShortStayTicks ticks at kShortStaySpot, between two ticks that are
// multiples of 32 (where the analysis samples positions), then walks on.
DemoScript short_stay_match();

struct FullMatch {
  static constexpr uint32_t kRounds = 6;
  static constexpr uint32_t kHalftimeAfter = 3;     // sides switch before round 4
  static constexpr uint32_t kFirstRoundTick = 64;   // warmup before it
  static constexpr uint32_t kRoundLength = 960;     // from one round start to the next
  static constexpr uint32_t kFreezeTicks = 128;     // freeze end = round start + 128
  static constexpr uint32_t kRoundEndOffset = 768;  // round end = round start + 768
  static constexpr uint32_t kTicks = kFirstRoundTick + kRounds * kRoundLength + 64;
  static constexpr uint32_t kFullPacketEvery = 640;
  // Players 0-4 start as terrorists (team "Alpha"), 5-9 as counter-terrorists ("Bravo");
  // Alpha wins rounds 1, 3, 4 and 6.
  static constexpr uint32_t kSmoke = 400;    // entity of each round's smoke (re-created per round)
  static constexpr uint32_t kMolotov = 401;
  static constexpr uint32_t kHe = 402;
  static constexpr uint32_t kFlash = 403;
  static constexpr uint32_t kInferno = 500;
  // Sprays, shots 6 ticks apart, each ending with a kill's shot (offsets after the freeze
  // end; shot k aims at pitch0 + k * pitch step, yaw0 + k * yaw step): round 1 Nova's AK-47
  // from 94 (5 shots, steps -1.2 / +0.5 from 1 / 10) and from 136 (3 shots, -0.8 / -0.3 from
  // 2 / 40); round 2 Vex's Desert Eagle from 126 (3 shots, -2 / 0 from 0 / 200); round 5
  // Talon's AK-47 from 76 (3 shots, -1 / +0.2 from -1 / 300).
  // The killers' variant, last round: Rook falls at 350, Sable's own HE grenade at 420. It is
  // played kKillersEast units east (x) of the whole match, so the two share no path on the map.
  static constexpr float kKillersEast = 6000.0f;
  static constexpr uint32_t kFallOffset = 350;
  static constexpr uint32_t kSuicideOffset = 420;
  // The short stay: player 0 survives round 6; ticks 5770 to 5780 (after 5760 = 180 x 32).
  static constexpr size_t kShortStayPlayer = 0;
  static constexpr uint32_t kShortStayTick = 5770;
  static constexpr uint32_t kShortStayTicks = 11;
  static constexpr std::array<float, 3> kShortStaySpot{3500.0f, 2600.0f, 0.0f};
  static constexpr uint32_t round_start(uint32_t round) { return kFirstRoundTick + (round - 1) * kRoundLength; }
};

// A benchmark match that goes on until at least `target_bytes` are written: 10 players
// moving every tick, 200 static props, events and user commands, a full packet per minute.
DemoScript long_match(uint64_t target_bytes);

}  // namespace vantora::testing
