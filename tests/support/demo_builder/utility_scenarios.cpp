// The utility match: grenade projectiles of every kind, a held grenade, a projectile without
// an owner, a smoke that detonates and updates its voxel frame data, a fire whose cells grow
// and stop burning, and two item drops.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

using U = UtilityMatch;
using Vec3 = std::array<float, 3>;

FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }
// A field with no encoder, bit count or range, decoded by its type alone.
FieldSpec plain(std::string name, std::string type) { return {.name = std::move(name), .type = std::move(type)}; }

void append(std::vector<FieldAssign>& out, std::vector<FieldAssign> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Names its serializer without declaring it. The name has to be declared before the first class
// that holds it, which is why both scenarios add the match schema before the utility schema.
FieldSpec body() {
  return {.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"};
}

// The fields every thrown grenade has.
std::vector<FieldSpec> projectile_fields() {
  // Each projectile class gets equal specs, so the schema encoder stores these fields once and the
  // classes share the entries.
  return {body(), plain("m_nOwnerId", "uint32"), plain("m_vInitialPosition", "Vector"), plain("m_nBounces", "int32")};
}

}  // namespace

// World = (cell - 32) x 512 + offset. The match schema's offsets only reach 128, so there every
// position lies in the first 128 units of a cell; a schema with a 512-unit range reaches all.
std::vector<FieldAssign> body_position(const Vec3& p) {
  // Rounds down, not towards zero, so negative positions fall into the cell below: -400 gives cell
  // 31. Coordinates must be at least -16384, which is cell 0, because the result is unsigned.
  auto cell = [](float v) { return static_cast<uint16_t>(std::floor(v / 512.0f) + 32.0f); };
  // The distance from the cell's lower edge, never negative: -400 gives 112, and (31 - 32) x 512 +
  // 112 is -400 again.
  auto offset = [](float v) { return v - std::floor(v / 512.0f) * 512.0f; };
  // The component is marked present before its fields, as they live inside it.
  return {set("CBodyComponent", FieldValue(true)),
          set("CBodyComponent.m_cellX", FieldValue(cell(p[0]))),
          set("CBodyComponent.m_cellY", FieldValue(cell(p[1]))),
          set("CBodyComponent.m_cellZ", FieldValue(cell(p[2]))),
          set("CBodyComponent.m_vecX", FieldValue(offset(p[0]))),
          set("CBodyComponent.m_vecY", FieldValue(offset(p[1]))),
          set("CBodyComponent.m_vecZ", FieldValue(offset(p[2])))};
}

// Sets bytes, byte count and update counter together, so the three cannot drift apart. The caller
// picks the counter, and a new value marks new data.
std::vector<FieldAssign> voxel_frame_fields(const std::vector<uint8_t>& bytes, int32_t update_count) {
  std::vector<FieldValue> elements;
  for (uint8_t b : bytes) elements.emplace_back(b);
  std::vector<FieldAssign> out = array_assign("m_VoxelFrameData", elements);
  out.push_back(set("m_nVoxelFrameDataSize", FieldValue(static_cast<int32_t>(bytes.size()))));
  out.push_back(set("m_nVoxelUpdate", FieldValue(update_count)));
  return out;
}

// Sets one cell in the three parallel arrays. m_fireCount is left to the caller, who must raise it
// when a cell is added.
std::vector<FieldAssign> fire_cell_fields(size_t i, const Vec3& position, const Vec3& parent, bool burning) {
  char index[8];
  // Element paths use four digits, so cell 2 becomes ".0002". The arrays end at index 63, which
  // leaves room to spare in the buffer.
  std::snprintf(index, sizeof index, ".%04zu", i);
  return {set(std::string("m_firePositions") + index, FieldValue(position)),
          set(std::string("m_fireParentPositions") + index, FieldValue(parent)),
          set(std::string("m_bFireIsBurning") + index, FieldValue(burning))};
}

// Adds seven serializers and a class for each. Needs the match schema in the script already, both
// for the body serializer and for the class numbering.
void add_utility_schema(DemoScript& script) {
  auto& s = script.serializers;
  for (const char* name : {"CDecoyProjectile", "CFlashbangProjectile", "CHEGrenadeProjectile", "CMolotovProjectile"})
    s.push_back({name, 0, projectile_fields()});
  std::vector<FieldSpec> smoke = projectile_fields();
  // The list's elements are constant, so each is copied into f and that copy is moved on.
  for (FieldSpec f : {plain("m_bDidSmokeEffect", "bool"), plain("m_nSmokeEffectTickBegin", "int32"),
                      plain("m_nVoxelUpdate", "int32"), plain("m_vSmokeDetonationPos", "Vector"),
                      plain("m_nVoxelFrameDataSize", "int32"), plain("m_VoxelFrameData", "CNetworkUtlVectorBase< uint8 >")})
    smoke.push_back(std::move(f));
  s.push_back({"CSmokeGrenadeProjectile", 0, std::move(smoke)});
  // The grenade in a player's hand: it has an owner and a body like a projectile, but no initial
  // position and no bounces.
  s.push_back({"CHEGrenade", 0, {body(), plain("m_nOwnerId", "uint32"), plain("m_iClip1", "int32")}});
  // Positions, parents and burning flags belong together by index, with room for 64 cells. There
  // is no m_nOwnerId, so a fire cannot be made with create() below.
  s.push_back({"CInferno", 0,
               {body(), plain("m_fireCount", "int32"), plain("m_firePositions", "Vector[64]"),
                plain("m_fireParentPositions", "Vector[64]"), plain("m_bFireIsBurning", "bool[64]"),
                plain("m_nFireEffectTickBegin", "int32"), plain("m_nFireLifetime", "float32")}});
  // The class id is the length of the list before the push, so ids continue from the match classes
  // without a gap.
  for (const char* name : {"CDecoyProjectile", "CFlashbangProjectile", "CHEGrenade", "CHEGrenadeProjectile",
                           "CInferno", "CMolotovProjectile", "CSmokeGrenadeProjectile"})
    script.classes.push_back({static_cast<int32_t>(script.classes.size()), name, {}});
}

namespace {

std::vector<FieldAssign> at(const Vec3& p) { return body_position(p); }

// Fits only classes with a body and m_nOwnerId, as both are always assigned.
EntityOp create(uint32_t index, const char* class_name, std::optional<uint32_t> owner_pawn, const Vec3& p) {
  EntityOp op{EntityOpKind::Create, index, class_name, U::kSerial, at(p)};
  // The owner is stored as a handle built from pawn index and serial, not as a bare index. Without
  // an owner the field is still written, with 0x3FFF.
  op.fields.push_back(set("m_nOwnerId", FieldValue(owner_pawn ? entity_handle(*owner_pawn, U::kPawnSerial) : 0x3FFFu)));
  return op;
}
// Index alone identifies the entity; class and serial count only on creation.
EntityOp update(uint32_t index, std::vector<FieldAssign> fields) {
  return {EntityOpKind::Update, index, "", 0, std::move(fields)};
}
EntityOp remove(uint32_t index) { return {EntityOpKind::Delete, index, "", 0, {}}; }

std::vector<FieldAssign> voxels(const std::vector<uint8_t>& bytes, int32_t update_count) {
  return voxel_frame_fields(bytes, update_count);
}

std::vector<FieldAssign> fire_cell(size_t i, const Vec3& position, bool burning) {
  return fire_cell_fields(i, position, U::kFireOrigin, burning);
}

// Two drops that differ in how much they fill in: the first sets many fields, the second only an
// item id, a definition index and a paint seed of zero, so sparse items are covered as well.
RawMessage item_drops() {
  tessel::proto::CCsUsrMsgSendPlayerItemDrops message;
  tessel::proto::CEconItemPreviewDataBlock first;
  first.accountid = U::kDropAccount;
  first.itemid = U::kDropItemId;
  first.defindex = 7;
  first.paintindex = 44;
  first.rarity = 4;
  first.quality = 9;
  // The field is an integer holding the bits of a float: exponent 126 with an empty fraction is 2
  // to the power -1.
  first.paintwear = 0x3F000000u;  // 0.5 as the message carries it
  first.paintseed = 321;
  first.customname = "Lucky";
  first.inventory = 5;
  first.dropreason = 2;
  tessel::proto::CEconItemPreviewDataBlock second;
  second.itemid = 77;
  second.defindex = 1;
  second.paintseed = 0;
  message.entity_updates.push_back(std::move(first));
  message.entity_updates.push_back(std::move(second));
  return {tessel::proto::CS_UM_SendPlayerItemDrops, tessel::proto::encode(message)};
}

}  // namespace

// Builds the script by topic rather than by time, each grenade's life in one block, and puts the
// ticks in order at the end.
DemoScript utility_match() {
  DemoScript script;
  script.header.map_name = "de_vantora_utility";
  add_match_schema(script);
  add_utility_schema(script);
  const auto players = match_players();

  // Finds the tick or appends it, so there is one entry per number. The reference points into a
  // vector that may grow on the next call, so use it at once and do not keep it.
  auto tick_at = [&](uint32_t t) -> TickScript& {
    for (TickScript& s : script.ticks)
      if (s.tick == t) return s;
    script.ticks.push_back({});
    script.ticks.back().tick = t;
    return script.ticks.back();
  };
  // Assigning to the result replaces all entity operations of that tick but leaves its events,
  // messages and full-packet flag alone. Two blocks that assign to the same tick would lose the
  // first one's operations.
  auto ops = [&](uint32_t t) -> std::vector<EntityOp>& { return tick_at(t).entities; };

  ops(1) = match_creates(players, false, script.server.tick_interval);
  // Goes to the same tick 1 as the creates above, as tick_at finds the existing entry.
  for (size_t i = 0; i < players.size(); ++i) tick_at(1).events.push_back(connect_event(players[i], i));

  // Thrown grenades, a held one and one without an owner.
  const uint32_t pawn = MatchLayout::kPawn;
  // Owners are given as offsets from the first pawn, so each grenade belongs to another player.
  // All coordinates keep to the first 128 units of a cell: 600 is cell 33 with offset 88, and -410
  // is cell 31 with offset 102.
  ops(U::kThrowTick) = {create(U::kHe, "CHEGrenadeProjectile", pawn + 1, {100.0f, 600.0f, 50.0f}),
                        create(U::kFlashA, "CFlashbangProjectile", pawn + 5, {-400.0f, 40.0f, 8.0f}),
                        create(U::kFlashB, "CFlashbangProjectile", pawn + 6, {-410.0f, 44.0f, 9.0f}),
                        create(U::kDecoy, "CDecoyProjectile", pawn + 4, {0.5f, 0.25f, 1.0f}),
                        create(U::kHeldGrenade, "CHEGrenade", pawn + 3, {64.0f, 64.0f, 64.0f}),
                        create(U::kOrphan, "CHEGrenadeProjectile", std::nullopt, {5.0f, 5.0f, 5.0f})};
  ops(U::kThrowTick + 1) = {update(U::kHe, at({110.0f, 610.0f, 60.0f})),
                            update(U::kFlashA, at({-390.0f, 42.0f, 10.0f}))};
  // The flashbangs end a tick before the others. The second never moved, so its whole path is the
  // position it was created with.
  ops(U::kThrowTick + 2) = {remove(U::kFlashA), remove(U::kFlashB), update(U::kHe, at({120.0f, 620.0f, 40.0f}))};
  ops(U::kThrowTick + 3) = {remove(U::kHe), remove(U::kDecoy), remove(U::kHeldGrenade), remove(U::kOrphan)};

  // The smoke: thrown, detonated with four voxel bytes, moved without a counter change, then
  // six bytes at the next voxel update.
  ops(U::kSmokeTick) = {create(U::kSmoke, "CSmokeGrenadeProjectile", pawn, {-500.0f, 520.0f, 10.0f})};
  // Starts the smoke with explicit zeros, so the detonation later shows as a change of each value.
  append(ops(U::kSmokeTick).back().fields,
         {set("m_bDidSmokeEffect", FieldValue(false)), set("m_nSmokeEffectTickBegin", FieldValue(int32_t{0})),
          set("m_nVoxelUpdate", FieldValue(int32_t{0}))});
  ops(U::kSmokeTick + 1) = {update(U::kSmoke, at({-505.0f, 522.0f, 4.0f}))};
  {
    // The detonation position repeats the last body position sent, so both sources agree on where
    // the smoke went off.
    std::vector<FieldAssign> detonate = {set("m_bDidSmokeEffect", FieldValue(true)),
                                         set("m_nSmokeEffectTickBegin", FieldValue(int32_t{U::kDetonateTick})),
                                         set("m_vSmokeDetonationPos", FieldValue(Vec3{-505.0f, 522.0f, 4.0f}))};
    append(detonate, voxels({1, 2, 3, 4}, 1));
    ops(U::kDetonateTick) = {update(U::kSmoke, std::move(detonate))};
  }
  // Touches the smoke while m_nVoxelUpdate stays at 1, so a reader that goes by the counter must
  // not report new voxel data here.
  ops(U::kDetonateTick + 1) = {update(U::kSmoke, {set("m_nBounces", FieldValue(int32_t{2}))})};
  // Grows the array from four to six bytes and raises the counter to 2.
  ops(U::kVoxelTick) = {update(U::kSmoke, voxels({9, 8, 7, 6, 5, 255}, 2))};
  ops(U::kSmokeEndTick) = {remove(U::kSmoke)};

  // The molotov turns into a fire of two burning cells, a third cell is added, a block of
  // 64 ticks passes without change, the first cell goes out; a full packet in between.
  ops(U::kMolotovTick) = {create(U::kMolotov, "CMolotovProjectile", pawn + 2, {30.0f, 40.0f, 50.0f})};
  ops(U::kMolotovTick + 1) = {update(U::kMolotov, at({20.0f, 30.0f, 40.0f}))};
  {
    // Written out instead of using create(), which would assign an owner field CInferno does not
    // have.
    EntityOp fire{EntityOpKind::Create, U::kInferno, "CInferno", U::kSerial, at(U::kFireOrigin)};
    // The count has to match the two cells appended below.
    append(fire.fields, {set("m_fireCount", FieldValue(int32_t{2})),
                         set("m_nFireEffectTickBegin", FieldValue(int32_t{U::kFireTick})),
                         set("m_nFireLifetime", FieldValue(7.0f))});
    append(fire.fields, fire_cell(0, {10.0f, 20.0f, 30.0f}, true));
    append(fire.fields, fire_cell(1, {12.0f, 22.0f, 30.0f}, true));
    // The projectile disappears in the tick in which the fire appears, so the two never exist side
    // by side.
    ops(U::kFireTick) = {remove(U::kMolotov), std::move(fire)};
  }
  {
    // Sends the new count and cell 2 only; cells 0 and 1 keep what they had.
    std::vector<FieldAssign> grow = {set("m_fireCount", FieldValue(int32_t{3}))};
    append(grow, fire_cell(2, {14.0f, 24.0f, 30.0f}, true));
    ops(U::kFireGrowTick) = {update(U::kInferno, std::move(grow))};
  }
  // Changes the lifetime alone, so the fire gets an update in which no cell differs.
  ops(U::kFireGrowTick + 1) = {update(U::kInferno, {set("m_nFireLifetime", FieldValue(6.5f))})};
  ops(U::kFireBlockTick) = {update(U::kInferno, {set("m_nFireLifetime", FieldValue(6.0f))})};
  // The cell stops burning but still counts: m_fireCount remains 3, so burning cells must be told
  // by their flags.
  ops(U::kFireOutTick) = {update(U::kInferno, {set("m_bFireIsBurning.0000", FieldValue(false))})};
  tick_at(U::kDropsTick).messages.push_back(item_drops());
  // Sets the flag first and assigns the operations next; both land on one tick because only the
  // entity list is replaced. The fire changes here and again at kAfterFullPacketTick, so its state
  // must carry across the packet.
  tick_at(U::kFullPacketTick).full_packet = true;
  ops(U::kFullPacketTick) = {update(U::kInferno, {set("m_nFireLifetime", FieldValue(5.5f))})};
  ops(U::kAfterFullPacketTick) = {update(U::kInferno, {set("m_nFireLifetime", FieldValue(5.0f))})};
  ops(U::kFireEndTick) = {remove(U::kInferno)};

  // Ticks were added in the order of the blocks above, not in time. Numbers are unique, so the
  // order of equal ticks does not matter.
  std::sort(script.ticks.begin(), script.ticks.end(),
            [](const TickScript& a, const TickScript& b) { return a.tick < b.tick; });
  return script;
}

// Only tick 1 is stored in the script; later ticks come from the generator one at a time, so the
// length does not cost memory.
DemoScript long_utility_match(uint64_t target_bytes) {
  DemoScript script;
  script.header.map_name = "de_vantora_utility_long";
  add_match_schema(script);
  add_utility_schema(script);
  const auto players = match_players();
  TickScript first;
  first.tick = 1;
  first.entities = match_creates(players, false, script.server.tick_interval);
  for (size_t i = 0; i < players.size(); ++i) first.events.push_back(connect_event(players[i], i));
  EntityOp smoke = create(U::kSmoke, "CSmokeGrenadeProjectile", MatchLayout::kPawn, {-500.0f, 520.0f, 10.0f});
  // The smoke has gone off from the start, with 1024 bytes at counter 1, so the generator only has
  // to send new voxel data.
  smoke.fields.push_back(set("m_bDidSmokeEffect", FieldValue(true)));
  std::vector<uint8_t> bytes(1024);
  // The conversion wraps at 256, so index 37 gives 259, stored as 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  append(smoke.fields, voxels(bytes, 1));
  first.entities.push_back(std::move(smoke));
  EntityOp fire{EntityOpKind::Create, U::kInferno, "CInferno", U::kSerial, at(U::kFireOrigin)};
  fire.fields.push_back(set("m_fireCount", FieldValue(int32_t{64})));
  // Fills all 64 cells, every one burning, to match m_fireCount.
  for (size_t i = 0; i < 64; ++i)
    append(fire.fields, fire_cell(i, {10.0f + static_cast<float>(i), 20.0f, 30.0f}, true));
  first.entities.push_back(std::move(fire));
  script.ticks.push_back(std::move(first));

  // Stateless, as long_match: eight grenades thrown in turn, each flying for 48 of every 64
  // ticks; the smoke's voxel bytes change every 16 ticks, one fire cell every 8.
  constexpr uint32_t kGrenades = 8;
  // Captures by copy, as the generator outlives this call. All it makes follows from the tick
  // number, so it keeps nothing between calls.
  script.tick_generator = [=](const BuildProgress& progress, TickScript& tick) {
    // Tested before a tick is made, so the output can pass the target by the last tick written.
    if (progress.bytes_written >= target_bytes) return false;
    const uint32_t t = static_cast<uint32_t>(progress.ticks_written) + 1;
    tick.tick = t;
    for (uint32_t g = 0; g < kGrenades; ++g) {
      // Uses eight indexes in a row, which must stay clear of the smoke and the fire.
      const uint32_t index = U::kHe + g;
      // Grenade 1 starts at tick 8 and grenade 7 at tick 56. Grenade 0 would be due at tick 0,
      // which does not exist, so it waits until 64. Without this line it would get updates before
      // any create.
      if (t < (g == 0 ? 64 : 8 * g)) continue;  // the first throw of each grenade
      // Ticks since the latest throw: grenade 3 at tick 100 has (100 + 64 - 24) % 64 = 12, so it
      // is in flight.
      const uint32_t phase = (t + 64 - 8 * g) % 64;
      // x runs from 0 to 47 in flight and y lies at 88 to 95 within its cell, so offsets stay
      // below 128.
      const Vec3 p{static_cast<float>(phase), 600.0f + static_cast<float>(g), 40.0f + static_cast<float>(phase % 16)};
      // Created at 0, moved from 1 to 47, removed at 48, then absent until 63, so an index is
      // always free before its next create.
      if (phase == 0) {
        tick.entities.push_back(create(index, g % 2 == 0 ? "CHEGrenadeProjectile" : "CFlashbangProjectile",
                                       MatchLayout::kPawn + g, p));
      } else if (phase == 48) {
        tick.entities.push_back(remove(index));
      } else if (phase < 48) {
        tick.entities.push_back(update(index, at(p)));
      }
    }
    if (t % 16 == 0) {
      std::vector<uint8_t> changed(1024);
      for (size_t i = 0; i < changed.size(); ++i) changed[i] = static_cast<uint8_t>(i * 7 + t);
      // The counter rises by one each time: tick 16 sends 2, following the 1 of the create, and
      // tick 32 sends 3.
      tick.entities.push_back(update(U::kSmoke, voxels(changed, static_cast<int32_t>(t / 16 + 1))));
    }
    if (t % 8 == 0) {
      char cell[40];
      // Visits the cells in turn, a full round every 512 ticks. The first round writes true over
      // true and changes nothing; from tick 512 the cells go out one by one, and from 1024 they
      // light up again.
      std::snprintf(cell, sizeof cell, "m_bFireIsBurning.%04u", (t / 8) % 64);
      tick.entities.push_back(update(U::kInferno, {set(cell, FieldValue((t / 512) % 2 == 0))}));
    }
    // 3840 is a multiple of 8, 16 and 64, so a full-packet tick also carries a fire update, new
    // voxel bytes and the create of grenade 0.
    tick.full_packet = t % 3840 == 0;
    return true;
  };
  return script;
}

}  // namespace vantora::testing
