// The full match: six rounds of ten players with freeze times, a side switch, kills with
// damage and assists, bomb plants, grenades with a smoke voxel journal and a fire, sprays with
// scripted aim, money, equipment values, team names and end-of-match items (see FullMatch).
// The killers' variant makes Pike a bot and adds a fall and a suicide to the last round.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

using F = FullMatch;
using Vec3 = std::array<float, 3>;

// The serial goes into every owner handle that projectile() builds, and it has to equal the serial
// the pawns were created with, or the handle names another entity.
constexpr uint32_t kPawnSerial = 40;  // as match_creates makes them
// The round number is added to this, giving serials 81 to 86 over the six rounds, so a grenade
// that takes the same entity index again next round is still a different entity.
constexpr uint32_t kUtilitySerial = 80;
// A 64-bit Steam id minus this base is the 32-bit account id that item blocks carry:
// 76561198000000100 becomes 39734372 for player 0.
constexpr uint64_t kSteamId64Base = 76561197960265728ull;
constexpr int32_t kSiteA = 61;  // entity indexes of the two bomb targets
constexpr int32_t kSiteB = 62;

FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }
FieldSpec plain(std::string name, std::string type) { return {.name = std::move(name), .type = std::move(type)}; }

// `more` is taken by value so that temporaries can be moved out element by element and a caller's
// own vector survives unless it is moved in. A braced list works as the second argument because T
// is then deduced from `out` alone.
template <typename T>
void append(std::vector<T>& out, std::vector<T> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

constexpr size_t kBot = 9;  // Pike, in the killers' variant

// A player's position in this list is his identity everywhere below: the pawn and controller
// indexes, the user id and the Steam id are all derived from it. Players 0 to 4 start on side 2
// and 5 to 9 on side 3; a bot has Steam id 0.
std::vector<MatchPlayer> players(bool killers) {
  const char* names[] = {"Nova", "Quill", "Ember", "Rook", "Sable", "Talon", "Vex", "Wren", "Onyx", "Pike"};
  std::vector<MatchPlayer> out;
  for (size_t i = 0; i < 10; ++i) {
    const bool bot = killers && i == kBot;
    out.push_back({names[i], bot ? 0 : 76561198000000100ull + i, bot, static_cast<uint8_t>(i < 5 ? 2 : 3)});
  }
  return out;
}

bool team_a(size_t player) { return player < 5; }
// The comparison of two booleans flips the side at halftime. Player 0 in round 1 gives true ==
// true, side 2; in round 4 true == false, side 3. Player 7 in round 4 gives false == false, side
// 2.
uint8_t team_in_round(size_t player, uint32_t round) {
  const bool terrorist = team_a(player) == (round <= F::kHalftimeAfter);
  return terrorist ? 2 : 3;
}

struct Kill {
  // Must be at least 10, because the first hit is written ten ticks before the death and belongs
  // after the freeze; the smallest offset in the plans is 90.
  uint32_t offset;  // ticks after the freeze end
  size_t killer;
  size_t victim;
  const char* weapon;
  bool headshot = false;
  // A player index, with -1 for no assist; the death event then carries user id 0, which user_id()
  // gives to no player.
  int assister = -1;
  bool penetrated = false;
  bool noscope = false;
};

// One round's script. Kills drive the events and stop the victims' movement, while the reason
// alone decides who scores, so the two have to be kept consistent by hand in plans().
struct RoundPlan {
  int32_t reason;  // m_eRoundWinReason: 1 bomb exploded, 7 defused, 8 Ts killed, 9 CTs killed, 12 time
  std::vector<Kill> kills;
  // -1 means no bomb this round, and then the plant offset, site and defuser are not read.
  int planter = -1;
  uint32_t plant_offset = 0;
  int32_t site = 0;
  // With a planter and no defuser the bomb explodes on the round-end tick; with one, the defuse is
  // written at defuse_offset instead.
  int defuser = -1;
  uint32_t defuse_offset = 0;
  // Belongs to players 0 to 4 whichever side they are on, so after the switch it describes the
  // counter-terrorists.
  int32_t equipment_a = 0;  // per player at the freeze end
  int32_t equipment_b = 0;
};

// Each round names a victim at most once, and planters and defusers are still alive at their
// offsets. Reasons 8 and 9 go with a side that is wiped out: in round 2 the victims are 0 to 4, in
// round 3 they are 5 to 9. Two kills are deliberately odd cases for a reader of the demo: in round
// 3 player 1 dies at 220 and his grenade kills at 240, and in round 6 player 7 kills his team mate
// 8.
std::vector<RoundPlan> plans() {
  return {
      {1, {{120, 0, 5, "ak47", true}, {150, 0, 6, "ak47"}, {200, 7, 1, "deagle"}, {260, 2, 8, "ak47", false, 3},
           {400, 9, 3, "deagle", false, -1, true}},
       2, 320, kSiteA, -1, 0, 200, 200},
      {8, {{100, 5, 0, "deagle", true}, {140, 6, 1, "deagle"}, {170, 6, 2, "deagle"}, {200, 4, 7, "ak47"},
           {260, 8, 3, "deagle"}, {300, 9, 4, "awp", false, -1, false, true}},
       -1, 0, 0, -1, 0, 1000, 4400},
      {9, {{100, 1, 5, "ak47", true}, {130, 1, 6, "ak47"}, {170, 1, 7, "ak47"}, {220, 8, 1, "deagle"},
           {240, 1, 8, "hegrenade"}, {300, 2, 9, "knife"}},
       -1, 0, 0, -1, 0, 3100, 2500},
      {7, {{100, 5, 0, "ak47"}, {150, 1, 6, "deagle", true}, {190, 2, 7, "deagle", false, 3}, {330, 3, 8, "deagle"},
           {360, 9, 2, "ak47"}, {400, 4, 9, "deagle"}},
       8, 260, kSiteB, 4, 480, 200, 200},
      {9, {{90, 5, 0, "ak47"}, {120, 5, 1, "ak47"}, {150, 5, 2, "ak47"}, {180, 5, 3, "ak47"}, {220, 4, 6, "deagle"},
           {260, 7, 4, "ak47"}},
       -1, 0, 0, -1, 0, 4100, 4700},
      {12, {{150, 0, 5, "deagle", true}, {200, 6, 1, "ak47"}, {250, 0, 6, "deagle"}, {300, 7, 8, "ak47"}},
       -1, 0, 0, -1, 0, 4800, 1500},
  };
}

// A spray: shots `kSprayGap` ticks apart from `first_offset` after the freeze end; shot k aims
// at (pitch0 + k * pitch_step, yaw0 + k * yaw_step). The last shot of each is the weapon_fire
// of a kill in the round's plan.
struct Spray {
  // Round, shooter and weapon have to match the kill that ends the spray, since only that kill
  // writes the last shot.
  uint32_t round;
  size_t shooter;
  const char* weapon;
  // Tied to the kill by first_offset + (shots - 1) * 6 = kill offset - 2. The first spray: 94 + 4
  // * 6 = 118, and its kill is at 120. Moving a kill means moving its spray too.
  uint32_t first_offset;
  uint32_t shots;
  // Degrees added per shot, so the aim of shot k is computed directly from k and not accumulated.
  float pitch_step;
  float yaw_step;
  float pitch0 = 1.0f;
  float yaw0 = 10.0f;
};
constexpr uint32_t kSprayGap = 6;

// A player's sprays within a round must not overlap, because spray_aim() returns the first one
// whose window holds the tick. Player 0's two in round 1 cover offsets 90 to 118 and 132 to 148.
const std::vector<Spray>& sprays() {
  static const std::vector<Spray> all = {
      {1, 0, "ak47", 94, 5, -1.2f, 0.5f},
      {1, 0, "ak47", 136, 3, -0.8f, -0.3f, 2.0f, 40.0f},
      {2, 6, "deagle", 126, 3, -2.0f, 0.0f, 0.0f, 200.0f},
      {5, 5, "ak47", 76, 3, -1.0f, 0.2f, -1.0f, 300.0f},
  };
  return all;
}

// Where a player walks: from the spawn of his side towards one of the sites.
// `east`: how far east (x) of the whole match's spots the match is played.
Vec3 position(size_t player, uint32_t round, uint32_t tick, float east = 0.0f) {
  const bool terrorist = team_in_round(player, round) == 2;
  // Place within the team, 0 to 4, which spreads team mates 60 units apart at the spawn and keeps
  // their circles at the site apart.
  const float slot = static_cast<float>(player % 5);
  const Vec3 spawn = terrorist ? Vec3{-1600.0f + 60.0f * slot, -1000.0f, 0.0f} : Vec3{1400.0f, 1000.0f - 60.0f * slot, 64.0f};
  // Chosen by the parity of the player index, so both teams send players to both sites.
  const Vec3 site = player % 2 == 0 ? Vec3{900.0f, -700.0f, 32.0f} : Vec3{-1000.0f, 900.0f, 0.0f};
  const Vec3 mid{0.0f, 60.0f * slot - 120.0f, 16.0f};
  std::vector<Vec3> path = {spawn};
  if (terrorist) path.push_back(mid);
  path.push_back(site);
  const uint32_t freeze_end = F::round_start(round) + F::kFreezeTicks;
  // The test comes before the subtraction because ticks are unsigned and an earlier tick would
  // wrap to a huge distance.
  float walked = tick > freeze_end ? 2.0f * static_cast<float>(tick - freeze_end) : 0.0f;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const Vec3& a = path[k];
    const Vec3& b = path[k + 1];
    // Length is measured in the x-y plane only; height is interpolated by the same fraction and
    // does not slow the player down.
    const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (walked <= length) {
      const float f = walked / length;
      return {east + a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
    }
    // What is left carries over into the next leg. With 1000 units walked and a first leg of 700,
    // the player is 300 units into the second.
    walked -= length;
  }
  // Arrived: circles around the site.
  const float angle = walked / 40.0f + slot;
  return {east + site[0] + 40.0f * std::cos(angle) + 30.0f * slot, site[1] + 40.0f * std::sin(angle), site[2]};
}

// The view follows the step from the previous tick to this one. `east` is left out because a shift
// of both points cancels in the difference.
float yaw_at(size_t player, uint32_t round, uint32_t tick) {
  const Vec3 a = position(player, round, tick > 0 ? tick - 1 : tick);
  const Vec3 b = position(player, round, tick);
  // Without a step there is no direction for atan2, so a waiting player gets a fixed yaw for his
  // side.
  if (a[0] == b[0] && a[1] == b[1]) return team_in_round(player, round) == 2 ? 45.0f : 225.0f;
  return std::atan2(b[1] - a[1], b[0] - a[0]) * 57.29578f;
}

uint32_t pawn_of(size_t player) { return MatchLayout::kPawn + static_cast<uint32_t>(player); }
uint32_t controller_of(size_t player) { return MatchLayout::kController + static_cast<uint32_t>(player); }
// Starts at 2, which leaves 0 free to mean "nobody" in the events. The userinfo entries are built
// with the same ids, and that is how an event finds its player.
int32_t user_id(size_t player) { return static_cast<int32_t>(player + 2); }

EntityOp update(uint32_t index, std::vector<FieldAssign> fields) {
  return {EntityOpKind::Update, index, "", 0, std::move(fields)};
}

// The scripted aim of a spraying player: shot k's angles from two ticks before it until the
// next shot's (four ticks before the first shot: the first shot's).
std::optional<Vec3> spray_aim(size_t player, uint32_t round, uint32_t tick) {
  const uint32_t freeze_end = F::round_start(round) + F::kFreezeTicks;
  for (const Spray& s : sprays()) {
    if (s.round != round || s.shooter != player) continue;
    const uint32_t first = freeze_end + s.first_offset;
    const uint32_t last = first + (s.shots - 1) * kSprayGap;
    // The margin is added to `tick` and not taken from `first`, which keeps the unsigned
    // arithmetic from wrapping.
    if (tick + 4 < first || tick > last) continue;
    uint32_t k = 0;
    while (k + 1 < s.shots && first + (k + 1) * kSprayGap <= tick + 2) ++k;
    return Vec3{s.pitch0 + s.pitch_step * static_cast<float>(k), s.yaw0 + s.yaw_step * static_cast<float>(k), 0.0f};
  }
  return std::nullopt;
}

// The fields of a living pawn for one tick. A spray replaces only the angles, so the shooter keeps
// walking along his path while he fires.
std::vector<FieldAssign> pawn_state(size_t player, uint32_t round, uint32_t tick, float east) {
  std::vector<FieldAssign> out = body_position(position(player, round, tick, east));
  const Vec3 aim = spray_aim(player, round, tick).value_or(Vec3{0.0f, yaw_at(player, round, tick), 0.0f});
  out.push_back(set("m_angEyeAngles", FieldValue(aim)));
  return out;
}

// Extends the shared schemas with the fields, event keys and events that the ticks below write. A
// field or event used there has to be declared here or in one of the three base schemas.
void add_full_match_schema(DemoScript& script, bool killers) {
  add_match_schema(script);
  add_event_schema(script);
  add_utility_schema(script);
  for (SerializerSpec& s : script.serializers) {
    if (s.name == "CBodyComponentBaseAnimGraph") {
      for (FieldSpec& f : s.fields)
        if (f.name == "m_vecX" || f.name == "m_vecY" || f.name == "m_vecZ") f.high_value = 512.0f;
    } else if (s.name == "CCSPlayerPawn") {
      s.fields.push_back(plain("m_unCurrentEquipmentValue", "uint16"));
      s.fields.push_back(plain("m_szLastPlaceName", "char[18]"));
    } else if (s.name == "CCSPlayerController") {
      s.fields.push_back(plain("m_iCompTeammateColor", "int32"));
    } else if (s.name == "CCSTeam") {
      s.fields.push_back(plain("m_szClanTeamname", "char[129]"));
    }
  }
  for (StringTableSpec& table : script.string_tables) {
    if (table.name != "userinfo") continue;
    // The base entries are dropped so that the table lists just this roster, with the slot number
    // as key and the user ids that the events use.
    table.entries.clear();
    const auto roster = players(killers);
    for (size_t i = 0; i < roster.size(); ++i) table.entries.push_back({std::to_string(i), player_info(roster[i], user_id(i)), -1});
  }
  for (EventDescriptorSpec& e : script.events) {
    if (e.name != "player_death") continue;
    // Event values are given by position, so the order of these keys is a contract with the
    // player_death lists below: assister, penetrated, then the four booleans, after the base keys.
    for (const char* key : {"assister", "penetrated"}) e.keys.push_back({key, kEventKeyShort});
    for (const char* key : {"assistedflash", "noscope", "thrusmoke", "attackerblind"}) e.keys.push_back({key, kEventKeyBool});
  }
  script.events.push_back({10, "round_freeze_end", {}});
  for (auto [id, name] : {std::pair{11, "bomb_planted"}, std::pair{12, "bomb_defused"}, std::pair{13, "bomb_exploded"}})
    script.events.push_back({id, name, {{"userid", kEventKeyShort}, {"site", kEventKeyShort}}});
}

// Callers pass short field names; the rules live in a sub-object of the proxy entity, so the
// prefix is added here. The list is taken by value because its names are edited.
EntityOp rules_update(std::vector<FieldAssign> fields) {
  for (FieldAssign& f : fields) f.name = "m_pGameRules." + f.name;
  return update(MatchLayout::kRulesProxy, std::move(fields));
}

// The two team entities: names follow the sides, scores the rounds won so far.
std::vector<EntityOp> team_updates(uint32_t round, int32_t score_a, int32_t score_b) {
  std::vector<EntityOp> ops;
  for (uint8_t team : {uint8_t{2}, uint8_t{3}}) {
    // Player 0 stands for the whole of his team: the side he is on is Alpha's. In round 4 the
    // entity of side 2 therefore becomes Bravo and takes Bravo's score and members.
    const bool is_a = team_in_round(0, round) == team;
    std::vector<FieldValue> members;
    for (size_t i = 0; i < 10; ++i)
      if (team_in_round(i, round) == team) members.emplace_back(entity_handle(controller_of(i), static_cast<uint32_t>(10 + i)));
    std::vector<FieldAssign> fields = {set("m_szClanTeamname", FieldValue(std::string(is_a ? "Alpha" : "Bravo"))),
                                       set("m_iScore", FieldValue(is_a ? score_a : score_b))};
    append(fields, array_assign("m_aPlayerControllers", members));
    // The entity of side 2 sits at kTeams and that of side 3 right after it.
    ops.push_back(update(MatchLayout::kTeams + (team - 2u), std::move(fields)));
  }
  return ops;
}

// A smoke's journal: a snapshot of a 4 x 4 x 3 block of voxels around the grid's centre, then
// (with `grown`) a delta record that adds two 4 x 4 x 4 blocks.
std::vector<uint8_t> smoke_journal(bool grown) {
  // Built as a row of records, each a 16-bit sequence number, a 16-bit payload length and the
  // payload, low byte first. The grown journal repeats the snapshot before its delta, so it
  // extends the earlier one byte for byte: 393 bytes, then 421.
  std::vector<uint8_t> out;
  auto u16 = [&](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto record = [&](uint16_t seq, const std::vector<uint8_t>& payload) {
    u16(out, seq);
    u16(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
  };
  // The 48 is the number of voxels the loops below write, 4 * 4 * 3, at 8 bytes each; change the
  // loops and it has to follow. The payload is 3 + 48 * 8 + 2 = 389 bytes.
  std::vector<uint8_t> snapshot = {0, 3, 48};
  for (uint8_t x = 14; x < 18; ++x)
    for (uint8_t y = 14; y < 18; ++y)
      for (uint8_t z = 14; z < 17; ++z) snapshot.insert(snapshot.end(), {x, y, z, 1, 0, 0, 0, 0});
  u16(snapshot, 0);
  record(1, snapshot);
  if (grown) {
    std::vector<uint8_t> delta = {1, 2};
    // The number of blocks that follow, which must match the list of keys in the loop.
    u16(delta, 2);
    for (uint16_t key : {uint16_t{0x1C0}, uint16_t{0x1C1}}) {
      u16(delta, key);
      // Eight bytes are 64 bits, one for each voxel of a 4 x 4 x 4 block, all set.
      for (int b = 0; b < 8; ++b) delta.push_back(0xFF);
    }
    record(2, delta);
  }
  return out;
}

// The create of a thrown grenade. The owner is the thrower's pawn, not his controller, and the
// handle needs both the pawn's index and its serial.
EntityOp projectile(uint32_t index, const char* class_name, size_t thrower, uint32_t round, const Vec3& p) {
  EntityOp op{EntityOpKind::Create, index, class_name, kUtilitySerial + round, body_position(p)};
  op.fields.push_back(set("m_nOwnerId", FieldValue(entity_handle(pawn_of(thrower), kPawnSerial))));
  return op;
}

// A straight line with a sine hump on the height, up to 80 units at f = 0.5. The hump vanishes at
// both ends, up to rounding, so the flight starts at `a` and lands on `b`.
Vec3 lerp(const Vec3& a, const Vec3& b, float f) {
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f + 80.0f * std::sin(f * 3.14159f)};
}

// `wear_bits` is the bit pattern of a 32-bit float stored in an integer field: 0x3E000000 is
// 0.125.
tessel::proto::CEconItemPreviewDataBlock end_item(size_t player, uint64_t item_id, uint32_t def, uint32_t paint,
                                                  uint32_t seed, uint32_t wear_bits) {
  tessel::proto::CEconItemPreviewDataBlock b;
  b.accountid = static_cast<uint32_t>(76561198000000100ull + player - kSteamId64Base);
  b.itemid = item_id;
  b.defindex = def;
  b.paintindex = paint;
  b.paintseed = seed;
  b.paintwear = wear_bits;
  b.quality = 4;
  return b;
}

RawMessage end_of_match_items(bool killers) {
  tessel::proto::CCsUsrMsgEndOfMatchAllPlayersData message;
  const auto roster = players(killers);
  for (size_t i = 0; i < roster.size(); ++i) {
    tessel::proto::CCsUsrMsgEndOfMatchAllPlayersDataPlayerData p;
    p.slot = static_cast<int32_t>(i);
    p.xuid = roster[i].xuid;
    p.name = roster[i].name;
    // The side of the last round, so players 0 to 4 are listed on side 3 here. The items below are
    // chosen by team_a() and do not depend on the side.
    p.teamnumber = team_in_round(i, F::kRounds);
    p.items.push_back(end_item(i, 9100 + i, team_a(i) ? 7 : 1, team_a(i) ? 44 : 37, 100 + static_cast<uint32_t>(i), 0x3E000000));
    if (i == 0) {
      auto knife = end_item(i, 9200, 507, 38, 661, 0x3C23D70A);  // a karambit, wear 0.01
      knife.customname = "Night Owl";
      p.items.push_back(knife);
    }
    message.allplayerdata.push_back(std::move(p));
  }
  message.scene = 1;
  return {tessel::proto::CS_UM_EndOfMatchAllPlayersData, tessel::proto::encode(message)};
}

// One change per entity and tick, as a packet carries it: later updates of an entity are folded
// into its first change (a field set twice keeps the later value).
void fold_entity_ops(std::vector<EntityOp>& ops) {
  std::vector<EntityOp> folded;
  for (EntityOp& op : ops) {
    auto same = std::find_if(folded.begin(), folded.end(), [&](const EntityOp& o) { return o.index == op.index; });
    // Only an update may be merged. A create or delete stays a change of its own, and so does an
    // update after a delete, while an update after a create in the same tick goes into the create.
    if (same == folded.end() || op.kind != EntityOpKind::Update || same->kind == EntityOpKind::Delete) {
      folded.push_back(std::move(op));
      continue;
    }
    for (FieldAssign& f : op.fields) {
      auto field = std::find_if(same->fields.begin(), same->fields.end(), [&](const FieldAssign& g) { return g.name == f.name; });
      if (field != same->fields.end()) {
        *field = std::move(f);
      } else {
        same->fields.push_back(std::move(f));
      }
    }
  }
  ops = std::move(folded);
}

// The deaths the killers' variant adds to the last round: Rook falls (no attacker, weapon
// "world"), Sable kills himself with his own HE grenade.
struct OwnDeath {
  uint32_t offset;
  size_t victim;
  int attacker;  // -1: none (the world)
  const char* weapon;
};
// Players 3 and 4 are not among the victims of the last round's plan, so neither dies twice.
const std::vector<OwnDeath> kOwnDeaths = {{F::kFallOffset, 3, -1, "world"}, {F::kSuicideOffset, 4, 4, "hegrenade"}};

enum class Variant { Whole, Killers, ShortStay };

// Writes the match into a table of ticks, in passes: the creates on tick 1, then each round with
// its deaths before its movement, then the variant's extras and the match end. Folding comes last,
// so the order of the passes decides which value of a field wins.
DemoScript build_full_match(Variant variant) {
  const bool killers = variant == Variant::Killers;
  DemoScript script;
  script.header.map_name = "de_mirage";
  add_full_match_schema(script, killers);
  const auto roster = players(killers);
  const float east = killers ? F::kKillersEast : 0.0f;
  const auto rounds = plans();
  // Sized once and never resized, which keeps the references taken from it below valid.
  std::vector<TickScript> ticks(F::kTicks);
  for (uint32_t t = 1; t <= F::kTicks; ++t) ticks[t - 1].tick = t;
  // Ticks count from 1 and the vector from 0. There is no range check: `t` must lie between 1 and
  // kTicks.
  auto at = [&](uint32_t t) -> TickScript& { return ticks[t - 1]; };

  // Tick 1: everyone is created (in warmup, at the first round's spawns).
  std::vector<EntityOp>& first = at(1).entities;
  first = match_creates(roster, false, script.server.tick_interval);
  for (EntityOp& op : first) {
    if (op.index >= MatchLayout::kPawn && op.index < MatchLayout::kPawn + 10) {
      const size_t i = op.index - MatchLayout::kPawn;
      // The default position and angles are removed before this match's own are added. Folding
      // compares fields between changes, not within one, so both sets would otherwise stay in the
      // create.
      std::erase_if(op.fields, [](const FieldAssign& f) {
        return f.name.rfind("CBodyComponent.m_cell", 0) == 0 || f.name.rfind("CBodyComponent.m_vec", 0) == 0 ||
               f.name == "m_angEyeAngles";
      });
      append(op.fields, pawn_state(i, 1, 1, east));
    } else if (op.index >= MatchLayout::kController && op.index < MatchLayout::kController + 10) {
      // Any five controllers in a row get five different values from 0 to 4, so colours are
      // distinct within a team and repeat across the two.
      op.fields.push_back(set("m_iCompTeammateColor", FieldValue(static_cast<int32_t>((op.index - 1) % 5))));
    } else if (op.index == MatchLayout::kRulesProxy) {
      // Starting from 0 makes the first round start a visible step from 0 to 1.
      for (const char* counter : {"m_nRoundStartCount", "m_nRoundEndCount", "m_nMatchEndCount"})
        op.fields.push_back(set(std::string("m_pGameRules.") + counter, FieldValue(uint8_t{0})));
      op.fields.push_back(set("m_pGameRules.m_bFreezePeriod", FieldValue(false)));
    } else if (op.index == MatchLayout::kTeams || op.index == MatchLayout::kTeams + 1) {
      op.fields.push_back(set("m_szClanTeamname", FieldValue(std::string(op.index == MatchLayout::kTeams ? "Alpha" : "Bravo"))));
    }
  }
  for (size_t i = 0; i < roster.size(); ++i) at(1).events.push_back(connect_event(roster[i], i));
  at(1).events.push_back({"begin_new_match", {}});

  std::vector<uint32_t> death_tick(roster.size(), 0);  // 0: alive in the current round
  // The scores belong to the teams, not the sides. Reasons 1 and 9 are terrorist wins and go to
  // Alpha up to halftime and to Bravo after it; any other reason goes the opposite way. Round 4
  // ends by defuse with Alpha defending, so Alpha scores; the match ends 4 to 2.
  int32_t score_a = 0;
  int32_t score_b = 0;
  for (uint32_t r = 1; r <= F::kRounds; ++r) {
    const RoundPlan& plan = rounds[r - 1];
    const uint32_t start = F::round_start(r);
    const uint32_t freeze_end = start + F::kFreezeTicks;
    const uint32_t end = start + F::kRoundEndOffset;
    std::fill(death_tick.begin(), death_tick.end(), 0);

    // Round start: everyone alive at the spawn of his side (switched before round 4).
    TickScript& begin = at(start);
    begin.entities.push_back(rules_update({set("m_nRoundStartCount", FieldValue(static_cast<uint8_t>(r))),
                                           set("m_bFreezePeriod", FieldValue(true)),
                                           set("m_bWarmupPeriod", FieldValue(false)),
                                           set("m_gamePhase", FieldValue(int32_t{r <= F::kHalftimeAfter ? 2 : 3}))}));
    // Names and member lists change only at the start and at the switch. Before round 4 the scores
    // are 2 to 1, and the two entities swap them along with the names.
    if (r == 1 || r == F::kHalftimeAfter + 1) append(begin.entities, team_updates(r, score_a, score_b));
    for (size_t i = 0; i < roster.size(); ++i) {
      const FieldValue team(team_in_round(i, r));
      // Everyone is revived on both entities, pawn and controller, undoing what dies() wrote in
      // the round before. The account grows with the round: 1800 in round 1, 6800 in round 6.
      begin.entities.push_back(update(controller_of(i),
                                      {set("m_iTeamNum", team), set("m_bPawnIsAlive", FieldValue(true)),
                                       set("m_iPawnHealth", FieldValue(uint32_t{100})),
                                       set("m_pInGameMoneyServices.m_iAccount", FieldValue(int32_t{800 + 1000 * static_cast<int32_t>(r)}))}));
      begin.entities.push_back(update(pawn_of(i), {set("m_iTeamNum", team), set("m_iHealth", FieldValue(int32_t{100})),
                                                   set("m_lifeState", FieldValue(uint8_t{0})),
                                                   set("m_szLastPlaceName", FieldValue(std::string(team_in_round(i, r) == 2 ? "TSpawn" : "CTSpawn")))}));
    }
    TickScript& unfreeze = at(freeze_end);
    unfreeze.entities.push_back(rules_update({set("m_bFreezePeriod", FieldValue(false))}));
    unfreeze.events.push_back({"round_freeze_end", {}});
    for (size_t i = 0; i < roster.size(); ++i) {
      // Picked by team, not by side, to match how the plan stores it.
      const int32_t value = team_a(i) ? plan.equipment_a : plan.equipment_b;
      unfreeze.entities.push_back(update(pawn_of(i), {set("m_unCurrentEquipmentValue", FieldValue(static_cast<uint16_t>(value)))}));
    }

    // Kills: a first hit ten ticks before, then the killing hit, the death and the dead pawn.
    std::vector<int32_t> health(roster.size(), 100);
    // A death: no health left, a dead pawn and a controller that says so.
    auto dies = [&](size_t victim, uint32_t t) {
      // The death tick recorded here is what ends the victim's movement updates, so all deaths of
      // a round must be written before the movement loop runs.
      health[victim] = 0;
      death_tick[victim] = t;
      at(t).entities.push_back(update(pawn_of(victim), {set("m_iHealth", FieldValue(int32_t{0})),
                                                        set("m_lifeState", FieldValue(uint8_t{2}))}));
      at(t).entities.push_back(update(controller_of(victim), {set("m_bPawnIsAlive", FieldValue(false)),
                                                              set("m_iPawnHealth", FieldValue(uint32_t{0}))}));
    };
    if (r == 1) {  // a hit that kills nobody
      at(freeze_end + 50).events.push_back({"player_hurt", {user_id(0), user_id(5), int32_t{80}, int32_t{100},
                                                            std::string("deagle"), int32_t{20}, int32_t{2}}});
      // Later damage in the round counts down from here. Player 0 is not a victim in round 1, so
      // only this one event shows the loss.
      health[0] = 80;
    }
    for (const Spray& s : sprays()) {
      if (s.round != r) continue;
      for (uint32_t k = 0; k + 1 < s.shots; ++k)  // the last shot is the kill's
        at(freeze_end + s.first_offset + k * kSprayGap).events.push_back(
            {"weapon_fire", {user_id(s.shooter), std::string("weapon_") + s.weapon, false}});
    }
    for (const Kill& k : plan.kills) {
      // The sequence for a kill at 120 is a first hit at 110, the shot at 118, then the killing
      // hit and the death at 120, in that order within the tick. Knife and grenade kills have no
      // shot.
      const uint32_t t = freeze_end + k.offset;
      const std::string weapon = k.weapon;
      if (weapon != "knife" && weapon != "hegrenade")
        at(t - 2).events.push_back({"weapon_fire", {user_id(k.killer), "weapon_" + weapon, false}});
      const int32_t first_hit = 40;
      // Lowered before the event is built, because the event reports the health left after the
      // hit: 60 for an unhurt victim.
      health[k.victim] -= first_hit;
      at(t - 10).events.push_back({"player_hurt", {user_id(k.victim), user_id(k.killer), health[k.victim], int32_t{100},
                                                   weapon, first_hit, int32_t{2}}});
      // The killing hit reports more damage than the health left.
      at(t).events.push_back({"player_hurt", {user_id(k.victim), user_id(k.killer), int32_t{0}, int32_t{90}, weapon,
                                              int32_t{90}, int32_t{k.headshot ? 1 : 2}}});
      // The values follow the descriptor's keys: victim, attacker, weapon, headshot, distance,
      // then those added in add_full_match_schema().
      at(t).events.push_back({"player_death",
                              {user_id(k.victim), user_id(k.killer), weapon, k.headshot, 300.0f,
                               k.assister >= 0 ? user_id(static_cast<size_t>(k.assister)) : int32_t{0},
                               int32_t{k.penetrated ? 1 : 0}, false, k.noscope, false, false}});
      dies(k.victim, t);
    }
    if (killers && r == F::kRounds) {
      for (const OwnDeath& d : kOwnDeaths) {
        const uint32_t t = freeze_end + d.offset;
        const int32_t attacker = d.attacker >= 0 ? user_id(static_cast<size_t>(d.attacker)) : int32_t{0};
        // The damage is all the health the victim has left, so this has to be read before dies()
        // sets it to 0. The suicide names the victim as his own attacker, the fall names user id
        // 0.
        at(t).events.push_back({"player_hurt", {user_id(d.victim), attacker, int32_t{0}, int32_t{100}, std::string(d.weapon),
                                                int32_t{health[d.victim]}, int32_t{0}}});
        at(t).events.push_back({"player_death", {user_id(d.victim), attacker, std::string(d.weapon), false, 0.0f, int32_t{0},
                                                 int32_t{0}, false, false, false, false}});
        dies(d.victim, t);
      }
    }

    // Movement of the living, every tick of the round.
    for (uint32_t t = start + 1; t < start + F::kRoundLength && t <= F::kTicks; ++t)
      for (size_t i = 0; i < roster.size(); ++i)
        if (death_tick[i] == 0 || t < death_tick[i]) at(t).entities.push_back(update(pawn_of(i), pawn_state(i, r, t, east)));

    // The bomb.
    if (plan.planter >= 0) {
      const size_t planter = static_cast<size_t>(plan.planter);
      const uint32_t t = freeze_end + plan.plant_offset;
      // Shares its tick with the planter's movement update, and folding joins the two into one
      // change.
      at(t).entities.push_back(update(pawn_of(planter), {set("m_szLastPlaceName", FieldValue(std::string(plan.site == kSiteA ? "BombsiteA" : "BombsiteB")))}));
      at(t).events.push_back({"bomb_planted", {user_id(planter), plan.site}});
      if (plan.defuser >= 0) {
        at(freeze_end + plan.defuse_offset).events.push_back({"bomb_defused", {user_id(static_cast<size_t>(plan.defuser)), plan.site}});
      } else {
        // Falls on the same tick as the round end, with the planter as its user.
        at(end).events.push_back({"bomb_exploded", {user_id(planter), plan.site}});
      }
    }

    // Utility of the round: the terrorists smoke and burn, the counter-terrorists flash and throw an HE.
    const size_t smoker = r <= F::kHalftimeAfter ? 3 : 8;
    const size_t burner = r <= F::kHalftimeAfter ? 4 : 9;
    const size_t flasher = r <= F::kHalftimeAfter ? 6 : 1;
    const size_t he_thrower = r <= F::kHalftimeAfter ? 7 : 2;
    // Creates the grenade at the thrower's position and moves it for `ticks` further ticks; the
    // last update puts it on the target. The parameter hides the tick table of the same name, but
    // at() captured the table and still writes there.
    auto fly = [&](uint32_t index, const char* class_name, size_t thrower, uint32_t from, uint32_t ticks, const Vec3& target) {
      const Vec3 origin = position(thrower, r, from, east);
      at(from).entities.push_back(projectile(index, class_name, thrower, r, origin));
      for (uint32_t k = 1; k <= ticks; ++k)
        at(from + k).entities.push_back(update(index, body_position(lerp(origin, target, static_cast<float>(k) / static_cast<float>(ticks)))));
    };
    const Vec3 smoke_spot{east - 200.0f, -300.0f, 8.0f};
    const uint32_t smoke_throw = freeze_end + 40;
    // The 24 is the flight time passed to fly() below, so the smoke starts on the tick it lands.
    const uint32_t detonate = smoke_throw + 24;
    fly(F::kSmoke, "CSmokeGrenadeProjectile", smoker, smoke_throw, 24, smoke_spot);
    {
      std::vector<FieldAssign> fields = {set("m_bDidSmokeEffect", FieldValue(true)),
                                         set("m_nSmokeEffectTickBegin", FieldValue(static_cast<int32_t>(detonate))),
                                         set("m_vSmokeDetonationPos", FieldValue(smoke_spot))};
      append(fields, voxel_frame_fields(smoke_journal(false), 1));
      // The effect shows up one tick after landing, while its begin field names the landing tick
      // itself. The grown journal follows 63 ticks later.
      at(detonate + 1).entities.push_back(update(F::kSmoke, std::move(fields)));
      at(detonate + 64).entities.push_back(update(F::kSmoke, voxel_frame_fields(smoke_journal(true), 2)));
      // Removed before the round ends, so the index is free when the next round creates its smoke.
      at(end - 1).entities.push_back({EntityOpKind::Delete, F::kSmoke, "", 0, {}});
    }
    const Vec3 fire_spot{east + 500.0f, -500.0f, 16.0f};
    const uint32_t molotov_throw = freeze_end + 60;
    // The landing tick again: throw plus the 16 ticks of flight.
    const uint32_t ignite = molotov_throw + 16;
    fly(F::kMolotov, "CMolotovProjectile", burner, molotov_throw, 16, fire_spot);
    {
      EntityOp fire{EntityOpKind::Create, F::kInferno, "CInferno", kUtilitySerial + r, body_position(fire_spot)};
      append(fire.fields, {set("m_fireCount", FieldValue(int32_t{3})),
                           set("m_nFireEffectTickBegin", FieldValue(static_cast<int32_t>(ignite))),
                           set("m_nFireLifetime", FieldValue(7.0f))});
      for (size_t c = 0; c < 3; ++c)
        append(fire.fields, fire_cell_fields(c, {fire_spot[0] + 30.0f * static_cast<float>(c), fire_spot[1], fire_spot[2]}, fire_spot, true));
      // The projectile disappears and the fire appears in the same tick, one after the landing.
      // They are separate entities with their own indexes.
      at(ignite + 1).entities.push_back({EntityOpKind::Delete, F::kMolotov, "", 0, {}});
      at(ignite + 1).entities.push_back(std::move(fire));
      // The count covers all cells, old and new. Cells 0 to 2 lie along x at 0, 30 and 60 units;
      // cells 3 and 4 are added along y at 30 and 60.
      std::vector<FieldAssign> grow = {set("m_fireCount", FieldValue(int32_t{5}))};
      for (size_t c = 3; c < 5; ++c)
        append(grow, fire_cell_fields(c, {fire_spot[0], fire_spot[1] + 30.0f * static_cast<float>(c - 2), fire_spot[2]}, fire_spot, true));
      at(ignite + 33).entities.push_back(update(F::kInferno, std::move(grow)));
      std::vector<FieldAssign> out;
      // Array elements are named with four digits, and the fixed "000" only fits single-digit
      // cells. The flames go out 32 ticks before the entity is deleted.
      for (size_t c = 0; c < 5; ++c) out.push_back(set("m_bFireIsBurning.000" + std::to_string(c), FieldValue(false)));
      at(ignite + 192).entities.push_back(update(F::kInferno, std::move(out)));
      at(ignite + 224).entities.push_back({EntityOpKind::Delete, F::kInferno, "", 0, {}});
    }
    fly(F::kHe, "CHEGrenadeProjectile", he_thrower, freeze_end + 80, 20, {east + 300.0f, 200.0f, 20.0f});
    // One tick after the last position: thrown at 80 with 20 ticks of flight, gone at 101. The
    // flash follows the same rule, 90 + 12 + 1 = 103.
    at(freeze_end + 101).entities.push_back({EntityOpKind::Delete, F::kHe, "", 0, {}});
    fly(F::kFlash, "CFlashbangProjectile", flasher, freeze_end + 90, 12, {east + 100.0f, 400.0f, 80.0f});
    at(freeze_end + 103).entities.push_back({EntityOpKind::Delete, F::kFlash, "", 0, {}});

    // Round end: the rules' counters, the win reason and the team scores.
    const bool a_wins = (plan.reason == 1 || plan.reason == 9) == (r <= F::kHalftimeAfter);
    (a_wins ? score_a : score_b) += 1;
    at(end).entities.push_back(rules_update({set("m_eRoundWinReason", FieldValue(plan.reason)),
                                             set("m_nRoundEndCount", FieldValue(static_cast<uint8_t>(r))),
                                             set("m_totalRoundsPlayed", FieldValue(static_cast<int32_t>(r)))}));
    // Runs after the winner's score has been raised, so the team entities show the new score on
    // the round-end tick.
    append(at(end).entities, team_updates(r, score_a, score_b));
  }

  // These positions are appended after the movement updates of the same ticks, and folding keeps
  // the later value, so they replace the path's position. The angles from the movement stay.
  if (variant == Variant::ShortStay) {  // a few ticks far from every path; then he walks on
    for (uint32_t t = F::kShortStayTick; t < F::kShortStayTick + F::kShortStayTicks; ++t)
      at(t).entities.push_back(update(pawn_of(F::kShortStayPlayer), body_position(F::kShortStaySpot)));
  }

  const uint32_t match_end = F::round_start(F::kRounds) + F::kRoundEndOffset + 32;
  at(match_end).entities.push_back(rules_update({set("m_nMatchEndCount", FieldValue(uint8_t{1})),
                                                 set("m_gamePhase", FieldValue(int32_t{5}))}));
  at(match_end).messages.push_back(end_of_match_items(killers));
  for (TickScript& tick : ticks) {
    fold_entity_ops(tick.entities);
    // Marks every tick whose number is a multiple of kFullPacketEvery.
    tick.full_packet = tick.tick % F::kFullPacketEvery == 0;
  }
  script.ticks = std::move(ticks);
  return script;
}

}  // namespace

DemoScript full_match() { return build_full_match(Variant::Whole); }
DemoScript killers_match() { return build_full_match(Variant::Killers); }
DemoScript short_stay_match() { return build_full_match(Variant::ShortStay); }

}  // namespace vantora::testing
