// The user-command handler on hand-made messages: which pawn a command names, which props a
// full or delta command stores, what a malformed command or list edit leaves, and how many
// scalar changes reach the change sink.
#include "kestrix/parser/second_pass/usercmd/usercmd_handler.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/values/columns.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"
#include "tessel/usercmd/list_delta.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using tessel::proto::wire::testing::WireBuilder;
using usercmd_delta::PlayerKey;
namespace SpecialProp = first_pass::SpecialProp;

constexpr uint32_t kPawnA = 100;  // slot 0: controller 1 names it by its pawn handle
constexpr uint32_t kPawnB = 101;  // slot 1: controller 2 has no pawn handle, a player record names it
// Nonzero, so that a handle differs from its bare index and a lookup that forgot to mask off the
// serial would miss the pawn.
constexpr uint32_t kSerial = 5;

// The index takes the low 14 bits: handle(100) is 5 * 16384 + 100 = 82020, and masking with 0x3FFF
// gives 100 again.
uint32_t handle(uint32_t index) { return kSerial << 14 | index; }

// The message fields for command bytes are strings, while the encoder and the builder yield byte
// vectors.
std::string as_string(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string as_string(const WireBuilder& b) { return as_string(b.data()); }

// A command of `slot` (none: no player_slot) with a full command and/or delta bytes.
struct Command {
  std::optional<int32_t> slot;
  std::optional<std::string> data;
  std::optional<std::string> delta;
};
// Encodes the commands in the given order. What a Command leaves out stays absent in the message,
// which is not the same as an empty string.
std::vector<uint8_t> message(const std::vector<Command>& commands) {
  tessel::proto::CSvcMsgUserCommands m;
  for (const Command& c : commands) {
    auto& out = m.commands.emplace_back();
    out.player_slot = c.slot;
    if (c.data) out.data = *c.data;
    if (c.delta) out.delta_data = *c.delta;
  }
  return tessel::proto::encode(m);
}

// The smallest full command that reaches a pawn: a base with nothing but the handle. Tests add
// just the fields they are about.
usercmd_delta::CsgoUserCmdPb full_with_base(uint32_t pawn) {
  usercmd_delta::CsgoUserCmdPb cmd;
  cmd.base.emplace().pawn_entity_handle = handle(pawn);
  return cmd;
}
std::string encoded(const usercmd_delta::CsgoUserCmdPb& cmd) { return as_string(tessel::proto::encode(cmd)); }

// A delta command whose base holds `base` (none: no base), plus `rest` at the top level.
std::string delta(std::optional<WireBuilder> base, const WireBuilder& rest = WireBuilder()) {
  // The base is field 1 of the delta command. A base that is present but empty is still written,
  // and that is enough for the handler to store props.
  WireBuilder out;
  if (base) out.message(1, *base);
  out.append(rest);
  return as_string(out);
}
// A tag of wire type 7 with no value behind it, which resets the field: for field 6 it is 6 * 8 +
// 7 = 55. The list headers below use the same form with a length in place of the field number.
WireBuilder marker(uint32_t field) { return WireBuilder().varint(uint64_t{field} << 3 | 7); }

PlayerRecord record(std::optional<uint32_t> pawn, uint32_t controller) {
  PlayerRecord r;
  r.pawn = pawn;
  r.controller = controller;
  return r;
}
// Sets all three components; tests about a partly filled angle build the message themselves.
usercmd_delta::CMsgQAngle angles(float x, float y, float z) {
  usercmd_delta::CMsgQAngle a;
  a.x = x, a.y = y, a.z = z;
  return a;
}

// Stands in for the sparse columns and counts the writes per prop, which tells a stored value from
// a reported change.
class CountingSink : public ScalarChangeSink {
 public:
  void write_scalar(uint32_t entity, uint32_t id, const Variant& value) override {
    ++changes[id];
    last_entity = entity;
    // Button states are U64 and, like the history, are stored without being reported, so neither
    // kind may arrive here.
    EXPECT_TRUE(value.kind() != VariantKind::U64 && value.kind() != VariantKind::InputHistory) << id;
  }
  std::map<uint32_t, int> changes;
  uint32_t last_entity = 0;
};

const testing::PreparedParse& prepared() {
  // Built on first use and shared by the tests of this program; each fixture takes a parser of its
  // own from it.
  static const testing::PreparedParse p(vantora::testing::small_match());
  return p;
}

// Short names of the stored props, in id order.
const std::pair<uint32_t, const char*> kShown[] = {
    {100000022, "vx"},    {100000023, "vy"},     {100000024, "vz"},    {100000025, "fwd"},  {100000026, "imp"},
    {100000027, "mdx"},   {100000028, "mdy"},    {100000029, "b1"},    {100000030, "b2"},   {100000031, "b3"},
    {100000032, "csac"},  {100000033, "left"},   {100000034, "wsel"},  {100000039, "lhd"},  {100000040, "a1"},
    {100000041, "a2"},    {100000043, "up"},     {100001000, "hist"},  {100001001, "moves"}, {100001002, "ctick"},
};

// Renders a value so that its kind shows where it matters: 9 as U32 is "9u", as I32 "9". An I32
// stored where a U32 is expected thus fails the text comparison.
std::string value_text(const Variant& v) {
  char buf[64];
  switch (v.kind()) {
    case VariantKind::Bool: return v.get<VariantKind::Bool>() ? "t" : "f";
    case VariantKind::U32: return std::to_string(v.get<VariantKind::U32>()) + "u";
    case VariantKind::I32: return std::to_string(v.get<VariantKind::I32>());
    case VariantKind::F32: std::snprintf(buf, sizeof buf, "%g", double{v.get<VariantKind::F32>()}); return buf;
    case VariantKind::U64: return std::to_string(v.get<VariantKind::U64>());
    // Just the length of the history is shown; its entries are checked in separate tests.
    case VariantKind::InputHistory: return "[" + std::to_string(v.get<VariantKind::InputHistory>()->size()) + "]";
    case VariantKind::UserCmdSubtickMoves: {
      std::string out = "[";
      for (const UserCmdSubtickMove& m : *v.get<VariantKind::UserCmdSubtickMoves>()) {
        // Longer than the opening bracket means a move has been written already. Buttons 1
        // (pressed) and 2 give "[1p,2]".
        if (out.size() > 1) out += ',';
        out += std::to_string(m.button) + (m.pressed ? "p" : "");
      }
      return out + "]";
    }
    // A kind not expected among these props shows as "?" and breaks the comparison.
    default: return "?";
  }
}

class UserCmdHandler : public ::testing::Test {
 protected:
  // Sets up the two ways from a slot to its pawn. Slot n belongs to controller entity n + 1:
  // controller 1 leads to pawn A by its handle prop, controller 2 to pawn B by a player record.
  void SetUp() override {
    place(kPawnA, EntityKind::Other);
    place(kPawnB, EntityKind::Other);
    place(1, EntityKind::PlayerController).props.insert(pawn_handle_id(), Variant::u32(handle(kPawnA)));
    place(2, EntityKind::PlayerController);
    p.player_table[kPawnB] = record(kPawnB, 2);
    // With a listener set, the handler does not turn to the sparse columns.
    p.usercmd.scalar_changes = &sink;
  }

  // Puts a fresh record with no props at the index and returns it as it lies in the table, so a
  // caller can add props in the same statement.
  EntityRecord& place(uint32_t index, EntityKind kind) {
    EntityRecord r;
    r.entity_index = index;
    r.kind = kind;
    EXPECT_TRUE(place_entity(p.entity_table, static_cast<int32_t>(index), std::move(r)).has_value());
    return p.entity_table[index];
  }
  // Relies on the prepared parse having an id for the pawn-handle prop; the optional is
  // dereferenced unchecked.
  uint32_t pawn_handle_id() const { return *p.special_ids()[SpecialProp::kControllerPlayerPawn]; }

  void apply(const std::vector<Command>& commands) {
    // Named, so that the bytes outlive the call, which receives a view of them.
    const auto bytes = message(commands);
    apply_user_commands(p, bytes);
  }
  // Lists the known props present on the pawn in the order of kShown. Absent ones are left out, so
  // comparing the whole text also proves that none of the others was stored.
  std::string props(uint32_t pawn) const {
    std::string out;
    for (const auto& [id, name] : kShown) {
      const Variant* v = p.entity_table[pawn].props.find(id);
      if (v == nullptr) continue;
      if (!out.empty()) out += ' ';
      out += std::string(name) + "=" + value_text(*v);
    }
    return out;
  }
  const usercmd_delta::PlayerCommandState* state(int32_t slot) const {
    // Null until a command of the slot has been applied.
    return p.usercmd.players.find(PlayerKey::of_slot(slot));
  }
  // Null when the pawn lacks the prop; tests that dereference the result at once rely on an
  // earlier command having stored it.
  const Variant* stored(uint32_t pawn, uint32_t id) const { return p.entity_table[pawn].props.find(id); }

  SecondPassParser p = prepared().parser();
  CountingSink sink;
};

TEST_F(UserCmdHandler, DeltaCommandsFindTheirPawn) {
  // Controller 3 names its pawn with a value of another kind; controller 4's record has no pawn.
  place(3, EntityKind::PlayerController).props.insert(pawn_handle_id(), Variant::i32(static_cast<int32_t>(kPawnA)));
  p.player_table[kPawnB + 50] = record(std::nullopt, 3);  // later key: not the first record of 3
  // Inserted after key 151 but smaller than it, so insertion order and key order would choose
  // different records. The expected pawn B comes from key 7.
  p.player_table[7] = record(kPawnB, 3);
  p.player_table[8] = record(std::nullopt, 4);
  place(0, EntityKind::Other).props.insert(pawn_handle_id(), Variant::u32(handle(kPawnB)));
  // The expected pawn is an entity index, or nothing. The function is called directly, so the
  // entity need not exist: 0xFFFFC000 | 42 gives 42 although nothing was placed there.
  struct Case {
    const char* name;
    std::optional<int32_t> slot;
    std::optional<uint32_t> handle;
    std::optional<uint32_t> pawn;
  } const cases[] = {
      {"the base's handle wins", 1, handle(kPawnA), kPawnA},
      {"handle bits above the index are dropped", 1, 0xFFFFC000u | 42u, 42},
      {"handle 0xFFFFFF: the controller's pawn handle", 0, 0xFFFFFF, kPawnA},
      {"no handle: the controller's pawn handle", 0, std::nullopt, kPawnA},
      {"controller without pawn handle: its player record", 1, std::nullopt, kPawnB},
      {"pawn handle of another kind: the first record in key order", 2, 0xFFFFFF, kPawnB},
      {"a record without pawn names none", 3, std::nullopt, std::nullopt},
      {"no record names none", 9, std::nullopt, std::nullopt},
      {"slot -1 names controller 0", -1, std::nullopt, kPawnB},
      {"an absent slot is slot -1", std::nullopt, std::nullopt, kPawnB},
      {"slot 2147483647 has no controller", INT32_MAX, std::nullopt, std::nullopt},
      {"slots below -1 have no controller", -2, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delta_command_pawn(p, PlayerKey::of_slot(c.slot), c.handle), c.pawn) << c.name;
  }
  // A missing slot and slot -1 share one key and therefore one command state.
  EXPECT_EQ(PlayerKey::of_slot(std::nullopt), PlayerKey::of_slot(-1));
  // The key holds the slot as unsigned 32 bits, so -1 wraps to 4294967295. The controller is one
  // above the slot, which makes it entity 0, placed above.
  EXPECT_EQ(PlayerKey::of_slot(-1).value(), 4294967295u);
}

TEST_F(UserCmdHandler, FullCommandsStoreEveryPropOfTheirBase) {
  // Has just the handle, to show what a full command writes for fields that were not sent.
  usercmd_delta::CsgoUserCmdPb bare = full_with_base(kPawnA);
  usercmd_delta::CsgoUserCmdPb only_y = full_with_base(kPawnA);
  only_y.base->viewangles.emplace().y = 90.0f;
  // A buttons message without any state: its presence alone makes the three button props appear as
  // 0, whereas the bare command stores none of them.
  only_y.base->buttons_pb.emplace();
  usercmd_delta::CsgoUserCmdPb rich = full_with_base(kPawnA);
  {
    auto& b = *rich.base;
    b.viewangles = angles(1.5f, 2.5f, -3.0f);
    // The largest 64-bit mask would show any narrowing on the way. buttonstate2 is left out on
    // purpose and must come out as 0.
    b.buttons_pb.emplace().buttonstate1 = 0xFFFFFFFFFFFFFFFFull;
    b.buttons_pb->buttonstate3 = 4;
    b.forwardmove = 1.0f, b.leftmove = -0.5f, b.upmove = 0.25f;
    b.impulse = 101, b.weaponselect = 7, b.mousedx = -3, b.mousedy = 4, b.consumed_server_angle_changes = 9;
    b.client_tick = 1234;
    b.subtick_moves.resize(2);
    b.subtick_moves[0].button = 1, b.subtick_moves[0].pressed = true;
    // Its pressed flag stays absent and must read as not pressed.
    b.subtick_moves[1].button = 2;
    rich.input_history.resize(3);
    // Attack 2 gets index 0, which must stay distinct from the -1 that stands for an absent index.
    rich.attack1_start_history_index = 2, rich.attack2_start_history_index = 0, rich.left_hand_desired = true;
  }
  usercmd_delta::CsgoUserCmdPb no_base;
  no_base.attack1_start_history_index = 1;
  usercmd_delta::CsgoUserCmdPb no_handle = full_with_base(kPawnA);
  // Slot 0 has a controller that names pawn A, yet nothing may be stored: the fallback is for
  // delta commands.
  no_handle.base->pawn_entity_handle.reset();
  // What a bare base leaves: zeros for the scalars, false for handedness, -1 for both attack
  // indices and two empty lists. View angles, buttons and client tick are missing because their
  // fields were absent.
  const std::string zeros = "fwd=0 imp=0 mdx=0 mdy=0 csac=0u left=0 wsel=0 lhd=f a1=-1 a2=-1 up=0 hist=[0] moves=[]";
  struct Case {
    const char* name;
    usercmd_delta::CsgoUserCmdPb command;
    std::string props;
  } const cases[] = {
      {"absent fields give zeros, no view angles, buttons or client tick", bare, zeros},
      {"view angles with only y, empty buttons",
       only_y, "vx=0 vy=90 vz=0 fwd=0 imp=0 mdx=0 mdy=0 b1=0 b2=0 b3=0 csac=0u left=0 wsel=0 lhd=f a1=-1 a2=-1 up=0 "
               "hist=[0] moves=[]"},
      {"every field", rich,
       "vx=1.5 vy=2.5 vz=-3 fwd=1 imp=101 mdx=-3 mdy=4 b1=18446744073709551615 b2=0 b3=4 csac=9u left=-0.5 wsel=7 "
       "lhd=t a1=2 a2=0 up=0.25 hist=[3] moves=[1p,2] ctick=1234"},
      {"without base nothing is stored", no_base, ""},
      {"without a pawn handle the pawn is 0x3FFF: nothing is stored", no_handle, ""},
      {"a handle of an empty slot stores nothing", full_with_base(kPawnA + 5), ""},
  };
  for (const Case& c : cases) {
    // Cleared so that props left by the previous case cannot satisfy this one, above all the cases
    // that expect nothing.
    p.entity_table[kPawnA].props.clear();
    apply({{0, encoded(c.command), std::nullopt}});
    EXPECT_EQ(props(kPawnA), c.props) << c.name;
  }
}

TEST_F(UserCmdHandler, DeltaCommandsStoreOnlyWhatTheyCarry) {
  // Every case starts from the pawn state a full command left.
  usercmd_delta::CsgoUserCmdPb start = full_with_base(kPawnA);
  // Distinct nonzero values, so that a delta which wrongly zeroes or mixes up fields shows in the
  // text.
  start.base->viewangles = angles(1.0f, 2.0f, 3.0f);
  start.base->buttons_pb.emplace().buttonstate1 = 1;
  start.base->buttons_pb->buttonstate2 = 2;
  start.base->buttons_pb->buttonstate3 = 3;
  start.base->leftmove = 0.5f, start.base->forwardmove = 1.0f, start.base->weaponselect = 3;
  start.attack1_start_history_index = 1;
  const std::string before =
      "vx=1 vy=2 vz=3 fwd=1 imp=0 mdx=0 mdy=0 b1=1 b2=2 b3=3 csac=0u left=0.5 wsel=3 lhd=f a1=1 a2=-1 up=0 hist=[0] "
      "moves=[]";
  // Field numbers depend on the level: 6 is leftmove inside the base and the first attack index at
  // the top, 7 is upmove or the second attack index, 9 weaponselect or handedness. Any delta with
  // a base rewrites both attack indices, so a1 goes from 1 to -1 when the delta does not carry it.
  struct Case {
    const char* name;
    std::string delta;
    std::string props;
  } const cases[] = {
      {"an empty base changes only the lists and attack indices", delta(WireBuilder()),
       "vx=1 vy=2 vz=3 fwd=1 imp=0 mdx=0 mdy=0 b1=1 b2=2 b3=3 csac=0u left=0.5 wsel=3 lhd=f a1=-1 a2=-1 up=0 hist=[0] "
       "moves=[]"},
      {"a leftmove reset stores a present 0.0", delta(marker(6), WireBuilder().uint(6, 4)),
       "vx=1 vy=2 vz=3 fwd=1 imp=0 mdx=0 mdy=0 b1=1 b2=2 b3=3 csac=0u left=0 wsel=3 lhd=f a1=4 a2=-1 up=0 hist=[0] "
       "moves=[]"},
      {"view angles with only y change only y; one button state",
       delta(WireBuilder().message(4, WireBuilder().floating(2, 45.0f)).message(3, WireBuilder().uint(2, 8))),
       "vx=1 vy=45 vz=3 fwd=1 imp=0 mdx=0 mdy=0 b1=1 b2=8 b3=3 csac=0u left=0.5 wsel=3 lhd=f a1=-1 a2=-1 up=0 "
       "hist=[0] moves=[]"},
      {"a base reset zeroes buttons, angles and the listed scalars", delta(std::nullopt, marker(1).append(marker(9))),
       "vx=0 vy=0 vz=0 fwd=0 imp=0 mdx=0 mdy=0 b1=0 b2=0 b3=0 csac=0u left=0 wsel=0 lhd=f a1=-1 a2=-1 up=0 hist=[0] "
       "moves=[]"},
      {"scalars and client tick", delta(WireBuilder().uint(2, 77).uint(9, 5).floating(7, -1.0f).uint(20, 2),
                                        WireBuilder().uint(9, 1).uint(7, 3)),
       "vx=1 vy=2 vz=3 fwd=1 imp=0 mdx=0 mdy=0 b1=1 b2=2 b3=3 csac=2u left=0.5 wsel=5 lhd=t a1=-1 a2=3 up=-1 hist=[0] "
       "moves=[] ctick=77"},
      {"without base nothing is stored", delta(std::nullopt, WireBuilder().uint(6, 9)), before},
      {"a bad delta stores nothing", delta(WireBuilder().key(4, tessel::proto::wire::WireType::Varint).varint(1)),
       before},
  };
  for (const Case& c : cases) {
    p.entity_table[kPawnA].props.clear();
    apply({{0, encoded(start), std::nullopt}});
    // Stops the test if the start differs, as the expected texts below are built on it.
    ASSERT_EQ(props(kPawnA), before);
    apply({{0, std::nullopt, c.delta}});
    EXPECT_EQ(props(kPawnA), c.props) << c.name;
  }
}

TEST_F(UserCmdHandler, AFailingCommandSkipsOnlyItself) {
  usercmd_delta::CsgoUserCmdPb a = full_with_base(kPawnA);
  a.base->forwardmove = 1.0f;
  usercmd_delta::CsgoUserCmdPb b = full_with_base(kPawnB);
  b.base->forwardmove = 2.0f;
  // The base is cut off inside its contents, so its stated length runs past the end of the data.
  const std::string truncated = encoded(a).substr(0, 3);
  const std::string bad_delta = as_string(WireBuilder().varint(3 << 3 | 3));  // wire type 3
  // Fills the phase counters checked further down.
  p.profile_enabled = true;
  // Each slot sends a broken command before its good one, so the stored values prove that handling
  // went on after a failure in either form.
  apply({{0, truncated, std::nullopt}, {1, std::nullopt, bad_delta}, {1, encoded(b), std::nullopt},
         {0, encoded(a), std::nullopt}});
  EXPECT_EQ(stored(kPawnA, UserCmdProp::kForwardMove)->get<VariantKind::F32>(), 1.0f);
  EXPECT_EQ(stored(kPawnB, UserCmdProp::kForwardMove)->get<VariantKind::F32>(), 2.0f);
  // Commands that fail to decode add nothing to the profile phases.
  const auto& calls = p.profile.phase_calls;
  // Four commands were sent and two decoded, both full: no delta phase has a call, and each full
  // phase has two.
  EXPECT_EQ((std::array<uint64_t, 4>{calls[4], calls[5], calls[6], calls[7]}), (std::array<uint64_t, 4>{0, 2, 2, 0}))
      << "delta_decode, full_decode, full_apply, delta_apply";

  // A payload that is no message changes nothing.
  p.entity_table[kPawnA].props.clear();
  const std::vector<uint8_t> junk = {0x0A, 0x7F, 0x01};
  apply_user_commands(p, junk);
  EXPECT_TRUE(p.entity_table[kPawnA].props.empty());
}

TEST_F(UserCmdHandler, CommandsWithoutPawnStillEditTheLists) {
  usercmd_delta::CsgoUserCmdPb with_lists = full_with_base(kPawnA);
  with_lists.input_history.resize(2);
  with_lists.base->subtick_moves.resize(3);
  apply({{5, encoded(with_lists), std::nullopt}});  // slot 5's command names pawn A: stored there
  EXPECT_NE(props(kPawnA).find("hist=[2] moves=[0,0,0]"), std::string::npos) << props(kPawnA);
  // Removes what the full command stored, so any prop found later must come from the delta.
  p.entity_table[kPawnA].props.clear();
  // A delta of a slot without controller or record: the header shortens the history.
  const std::string shorten = delta(WireBuilder(), WireBuilder().bytes(2, as_string(WireBuilder().varint(1 << 3 | 7))));
  // The header is 1 * 8 + 7 = 15, which sets the length to 1 and drops the second history entry.
  // The base is empty, so the moves are not edited.
  apply({{5, std::nullopt, shorten}});
  EXPECT_TRUE(p.entity_table[kPawnA].props.empty());
  EXPECT_EQ(state(5)->input_history.size(), 1u);
  // The three moves of the full command are still there, because the delta had no edit for them.
  EXPECT_EQ(state(5)->subtick_moves.size(), 3u);
  // Neither data nor delta empties both lists and stores nothing.
  apply({{5, std::nullopt, std::nullopt}});
  EXPECT_TRUE(state(5)->input_history.empty());
  EXPECT_TRUE(state(5)->subtick_moves.empty());
}

// Sub-tick edits of a delta command for the player of slot 0 (pawn A), which starts with the
// moves 10, 11: the stored moves and the player's list afterwards.
TEST_F(UserCmdHandler, SubtickEditsStoreTheChangedMoves) {
  // One list edit: the field number is the index of the move, and the nested message carries its
  // new button.
  auto edit = [](uint32_t index, uint64_t button) { return WireBuilder().message(index, WireBuilder().uint(1, button)); };
  // The length travels in the bits above wire type 7: header(4) is 4 * 8 + 7 = 39.
  auto header = [](uint64_t length) { return WireBuilder().varint(length << 3 | 7); };
  auto base_with = [](const std::vector<WireBuilder>& elements) {
    WireBuilder base;
    // Each element becomes its own occurrence of field 18. Edits appended to each other share one
    // element, which is how the cases place a header and an edit together or apart.
    for (const WireBuilder& e : elements) base.bytes(18, as_string(e));
    return base;
  };
  struct Case {
    const char* name;
    std::vector<WireBuilder> elements;
    // The prop gets just the moves this command changed, the player's state the whole list. After
    // header(4) and edit(3, 9) these are "[9]" and "10,11,0,9"; move 2 was added by the header but
    // not edited. A malformed edit leaves 10,11 in both.
    std::string stored;
    std::string list;
  } const cases[] = {
      {"no edit: the shared empty list", {}, "[]", "10,11"},
      {"one edit", {edit(1, 5)}, "[5]", "10,5"},
      {"two edits of one index are one pending move", {edit(0, 5).append(edit(0, 6))}, "[6]", "6,11"},
      {"a header that lengthens adds empty moves", {header(4).append(edit(3, 9))}, "[9]", "10,11,0,9"},
      {"a header that shortens drops moves", {header(1)}, "[]", "10"},
      {"an index equal to the length is malformed: the old list is kept and stored", {edit(2, 5)}, "[10,11]", "10,11"},
      {"a second header is malformed", {header(3), header(3)}, "[10,11]", "10,11"},
      {"a header below an edited index is malformed", {edit(1, 5), header(1)}, "[10,11]", "10,11"},
      {"a header above the length bound is malformed", {header(tessel::usercmd::kMaxListDeltaLength + 1)}, "[10,11]", "10,11"},
      {"a truncated entry length is malformed", {WireBuilder().varint(0 << 3 | 2).varint(9).raw({8})}, "[10,11]",
       "10,11"},
  };
  usercmd_delta::CsgoUserCmdPb start = full_with_base(kPawnA);
  start.base->subtick_moves.resize(2);
  start.base->subtick_moves[0].button = 10;
  start.base->subtick_moves[1].button = 11;
  for (const Case& c : cases) {
    // Restores the moves 10, 11 before each case, since the previous delta may have changed the
    // list.
    apply({{0, encoded(start), std::nullopt}});
    apply({{0, std::nullopt, delta(base_with(c.elements))}});
    const Variant* moves = stored(kPawnA, UserCmdProp::kSubtickMoves);
    // Ends the test before the pointer is dereferenced.
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(value_text(*moves), c.stored) << c.name;
    if (c.stored == "[]") {
      // More than equal contents: with no changed move the handler must hand out the one shared
      // empty list.
      EXPECT_EQ(moves->get<VariantKind::UserCmdSubtickMoves>(), shared_empty_list<UserCmdSubtickMove>()) << c.name;
    }
    std::string list;
    // Moves added by a header have no button and are shown as 0.
    for (const auto& m : state(0)->subtick_moves) list += (list.empty() ? "" : ",") + std::to_string(m.button.value_or(0));
    EXPECT_EQ(list, c.list) << c.name;
  }
}

TEST_F(UserCmdHandler, TheSharedHistoryIsMadeOncePerChange) {
  usercmd_delta::CsgoUserCmdPb start = full_with_base(kPawnA);
  start.input_history.resize(2);
  start.input_history[1].render_tick_count = 7;
  apply({{0, encoded(start), std::nullopt}});
  // Holds its own handle on the list, so the list can still be examined once the pawn has received
  // a newer one.
  const auto first = stored(kPawnA, UserCmdProp::kInputHistory)->get<VariantKind::InputHistory>();
  ASSERT_EQ(first->size(), 2u);

  // An unchanged history hands out the same list, a malformed edit too.
  apply({{0, std::nullopt, delta(WireBuilder())}});
  EXPECT_EQ(stored(kPawnA, UserCmdProp::kInputHistory)->get<VariantKind::InputHistory>(), first);
  const std::string malformed = delta(WireBuilder(), WireBuilder().bytes(2, as_string(WireBuilder().message(5, WireBuilder()))));
  // Index 5 lies outside a history of two entries. The rejected edit leaves the history unchanged,
  // so the cached list is not dropped.
  apply({{0, std::nullopt, malformed}});
  EXPECT_EQ(stored(kPawnA, UserCmdProp::kInputHistory)->get<VariantKind::InputHistory>(), first);
  EXPECT_EQ(state(0)->input_history.size(), 2u);

  // An edit makes a new list; the old one is left as it was.
  const std::string edit = delta(WireBuilder(), WireBuilder().bytes(2, as_string(WireBuilder().message(0, WireBuilder().uint(4, 3)))));
  // Sets field 4, the render tick count, of entry 0 to 3 and leaves entry 1 alone.
  apply({{0, std::nullopt, edit}});
  const auto second = stored(kPawnA, UserCmdProp::kInputHistory)->get<VariantKind::InputHistory>();
  EXPECT_NE(second, first);
  EXPECT_EQ((*second)[0].render_tick_count, 3);
  // Entry 0 of the first list still has no tick count: editing the player's history must not reach
  // lists already handed out.
  EXPECT_EQ((*first)[0].render_tick_count, std::nullopt);
  // The new list holds the full history, with the unedited entry and its 7 carried over.
  EXPECT_EQ((*second)[1].render_tick_count, 7);
}

TEST_F(UserCmdHandler, RepeatedEqualValuesReachTheSinkOnce) {
  usercmd_delta::CsgoUserCmdPb cmd = full_with_base(kPawnA);
  cmd.base->forwardmove = 1.0f;
  cmd.base->buttons_pb.emplace().buttonstate1 = 1;
  // The same command three times: the first stores and reports each scalar, the other two find
  // equal values and report nothing.
  for (int i = 0; i < 3; ++i) apply({{0, encoded(cmd), std::nullopt}});
  EXPECT_EQ(sink.changes[UserCmdProp::kForwardMove], 1);
  // The field is absent, so -1 is stored and reported by the first command; the later ones leave
  // it unchanged.
  EXPECT_EQ(sink.changes[UserCmdProp::kAttack1StartHistoryIndex], 1);
  EXPECT_EQ(sink.last_entity, kPawnA);
  // Button states and the lists are stored without comparison and never reach the sink.
  EXPECT_EQ(sink.changes.count(UserCmdProp::kButtonState1), 0u);
  // Asks with count(), because reading through [] would itself create an entry.
  EXPECT_EQ(sink.changes.count(UserCmdProp::kInputHistory), 0u);
  EXPECT_EQ(sink.changes.count(UserCmdProp::kSubtickMoves), 0u);

  // Values are compared by their bits, so 1.0 to -0.0 is a second change and -0.0 to 0.0 a third,
  // although == would call the last two equal.
  cmd.base->forwardmove = -0.0f;
  apply({{0, encoded(cmd), std::nullopt}});
  cmd.base->forwardmove = 0.0f;
  apply({{0, encoded(cmd), std::nullopt}});
  EXPECT_EQ(sink.changes[UserCmdProp::kForwardMove], 3);
  // The sign bit is checked because an equality test would accept -0.0 here too.
  EXPECT_FALSE(std::signbit(stored(kPawnA, UserCmdProp::kForwardMove)->get<VariantKind::F32>()));
}

TEST(SameScalarBits, ComparesScalarsBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Differs from the first NaN in its lowest bit alone and is still a NaN, so it shows that the
  // payload bits are compared.
  const float other_nan = std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 1u);
  struct Case {
    Variant a, b;
    // The kind counts as well as the bits: 7 as U32 and 7 as I32 are unequal. Kinds outside the
    // comparison yield false even for identical values, so such a value would be treated as
    // changed.
    bool equal;
  } const cases[] = {
      {Variant::boolean(true), Variant::boolean(true), true},
      {Variant::boolean(true), Variant::boolean(false), false},
      {Variant::u32(7), Variant::u32(7), true},
      {Variant::u32(7), Variant::i32(7), false},
      {Variant::i32(-1), Variant::i32(-1), true},
      {Variant::f32(0.0f), Variant::f32(-0.0f), false},
      {Variant::f32(nan), Variant::f32(nan), true},
      {Variant::f32(nan), Variant::f32(other_nan), false},
      {Variant::u64(1), Variant::u64(1), false},  // not a change-checked kind
      {Variant::string("a"), Variant::string("a"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_scalar_bits(c.a, c.b), c.equal) << variant_debug(c.a) << " vs " << variant_debug(c.b);
  }
}

TEST(UserCmdRecords, ConvertHistoryEntriesAndMoves) {
  usercmd_delta::CsgoInputHistoryEntryPb e;
  e.cl_interp.emplace();                     // without frac: no fraction
  e.shoot_position.emplace().x = 2.0f;  // missing components 0.0, w dropped
  e.shoot_position->w = 9.0f;
  // One field of the interpolation is set, to show that its neighbours stay absent in the record.
  e.sv_interp0.emplace().dst_tick = 4;
  e.view_angles.emplace().y = 1.0f;
  e.player_tick_count = 12;
  usercmd_delta::CsgoInputHistoryEntryPb with_frac;
  with_frac.cl_interp.emplace().frac = 0.5f;
  const std::vector<usercmd_delta::CsgoInputHistoryEntryPb> entries = {e, with_frac};
  const auto list = share_input_history(entries);
  ASSERT_EQ(list->size(), 2u);
  const InputHistory& h = (*list)[0];
  // An interpolation message that is present but has no fraction converts to the same result as no
  // message.
  EXPECT_EQ(h.cl_interp_fraction, std::nullopt);
  // Once a vector is present its missing components become 0.0, whereas a vector that was not sent
  // stays absent, as target_head_pos_check does below.
  EXPECT_EQ(h.shoot_position, (Vec3{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(h.view_angles, (Vec3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(h.sv_interp0, (InputHistoryInterpolation{std::nullopt, 4, std::nullopt}));
  EXPECT_EQ(h.sv_interp1, std::nullopt);
  EXPECT_EQ(h.player_tick_count, 12);
  EXPECT_EQ(h.target_head_pos_check, std::nullopt);
  EXPECT_EQ((*list)[1].cl_interp_fraction, 0.5f);
  // No entries give the shared empty list and not a new one.
  EXPECT_EQ(share_input_history({}), shared_empty_list<InputHistory>());

  usercmd_delta::CSubtickMoveStep step;
  step.analog_forward_delta = 0.25f;
  step.analog_left_delta = -0.5f;
  // The highest bit of the mask, which would be lost if the button were narrowed to 32 bits.
  step.button = 1ull << 63;
  // Moves do not retain absence as history entries do: missing numbers become 0.0 and a missing
  // pressed flag becomes false.
  EXPECT_EQ(to_subtick_move(step), (UserCmdSubtickMove{0.0f, 1ull << 63, false, 0.25f, -0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(share_subtick_moves({}), shared_empty_list<UserCmdSubtickMove>());
}

}  // namespace
}  // namespace kestrix::second_pass
