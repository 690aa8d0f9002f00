/*
 * Drives the applier and the per-player states with hand-built wire bytes and compares the
 * resulting lists as short strings. Small builders write the commands; one table applies a single
 * command per case to the same starting lists, and the other tests split decoding from applying,
 * check how slots become keys, and run whole messages. Payloads are borrowed, so the builder that
 * holds the bytes has to stay alive while its command is decoded and the outcome is read.
 */
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace kestrix::second_pass::usercmd_delta {
namespace {

using tessel::proto::wire::ProtoBytes;
using tessel::proto::wire::testing::WireBuilder;

// History entries and moves are told apart by one field: render_tick_count / button.
CsgoInputHistoryEntryPb entry(int32_t tick) {
  CsgoInputHistoryEntryPb e;
  e.render_tick_count = tick;
  return e;
}
CSubtickMoveStep step(uint64_t button) {
  CSubtickMoveStep m;
  m.button = button;
  return m;
}

// "tick/frame" per history entry and "button/pressed" per move, "-" for absent.
template <class T>
std::string opt(const std::optional<T>& v) {
  // An unset field and a field set to zero stay distinct: "-" against "0".
  return v ? std::to_string(*v) : "-";
}
std::string show_history(const std::vector<CsgoInputHistoryEntryPb>& list) {
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += ' ';
    out += opt(e.render_tick_count);
    out += '/';
    out += opt(e.frame_number);
  }
  return out;
}
// Takes a span so that one formatter serves both the state's vector and the view in the outcome.
std::string show_moves(std::span<const CSubtickMoveStep> list) {
  std::string out;
  for (const auto& m : list) {
    if (!out.empty()) out += ' ';
    out += opt(m.button);
    out += '/';
    // Three results, since presence matters here too: "t" and "f" for a set value, "-" for an
    // unset one.
    out += m.pressed ? (*m.pressed ? "t" : "f") : "-";
  }
  return out;
}

// One-field payloads: in a history entry field 4 reads back as render_tick_count and field 64 as
// frame_number; in a move field 1 reads back as button.
WireBuilder history_payload(int32_t tick) { return WireBuilder().uint(4, static_cast<uint64_t>(tick)); }
WireBuilder frame(int32_t n) { return WireBuilder().uint(64, static_cast<uint64_t>(n)); }
WireBuilder button(uint64_t b) { return WireBuilder().uint(1, b); }
// A list-delta header is a lone tag of wire type 7 with the new length where the field number
// would be: length 2 gives 2 << 3 | 7 = 23.
WireBuilder header(uint64_t length) { return WireBuilder().varint(length << 3 | 7); }
// A list-delta element editing `index`.
WireBuilder edit(uint32_t index, const WireBuilder& payload) { return WireBuilder().message(index, payload); }

// A delta command: history elements in field 2, sub-tick elements in the base's field 18.
WireBuilder delta(const std::vector<WireBuilder>& history, std::optional<std::vector<WireBuilder>> subticks,
                  const WireBuilder& base_extra = WireBuilder()) {
  WireBuilder out;
  // Each vector item becomes its own field 2, and one item may hold several list-delta elements
  // joined with append(). This lets a case spread an edit over several fields or pack it into one.
  for (const auto& h : history) out.bytes(2, std::string_view(reinterpret_cast<const char*>(h.data().data()), h.data().size()));
  // nullopt leaves the base out, so the sub-tick edit stays Untouched; an empty vector still
  // writes a base, and the edit counts as Applied with nothing in it.
  if (subticks) {
    WireBuilder base = base_extra;
    for (const auto& s : *subticks) base.bytes(18, std::string_view(reinterpret_cast<const char*>(s.data().data()), s.data().size()));
    out.message(1, base);
  }
  return out;
}

// A full command with `history` render ticks and `moves` buttons, with or without base.
WireBuilder full(const std::vector<int32_t>& history, std::optional<std::vector<uint64_t>> moves) {
  WireBuilder out;
  if (moves) {
    WireBuilder base = WireBuilder().uint(2, 100);
    // In a full command each field 18 is one whole move, while delta() fills the same field number
    // with list-delta elements.
    for (uint64_t b : *moves) base.message(18, button(b));
    out.message(1, base);
  }
  for (int32_t t : history) out.message(2, history_payload(t));
  return out;
}

// One command and all that is expected of it. The two payloads are separate optionals, so a case
// can give neither, either or both and show which path wins.
struct Case {
  const char* name;
  std::optional<WireBuilder> data;
  // A present but empty builder differs from nullopt on the wire, yet both lead to the full path.
  std::optional<WireBuilder> delta_data;
  // Expected outcome.
  bool decoded;
  CommandPath path;
  ListEdit history_edit;
  ListEdit subtick_edit;
  bool history_changed;
  bool has_base;
  // Differs from `moves` for a delta, which reports only what it edited: "21/- 22/-" is reported
  // while the state holds "10/- 21/- 22/-".
  std::string reported_moves;
  // Expected state afterwards.
  std::string history;
  std::string moves;
};

// Every case starts from a player with history 1..5 (frames absent) and moves 10, 11.
TEST(UserCmdApplier, AppliesOneCommandToThePlayersState) {
  const std::string old_history = "1/- 2/- 3/- 4/- 5/-";
  const std::string old_moves = "10/- 11/-";
  // The index is checked against the new length: after the header cuts five entries to two, index
  // 1 is still in range and gets frame 9, giving "1/- 2/9".
  WireBuilder header_then_edit = header(2).append(edit(1, frame(9)));
  // The second edit adds to the first instead of replacing it: frame 1 stays, tick 8 overwrites
  // tick 1, and the entry shows "8/1".
  WireBuilder same_index_twice = edit(0, frame(1)).append(edit(0, history_payload(8)));
  // Elements in separate fields still form one edit, so a second header fails even in another
  // field, while a header may follow an edit, as in the edit-order case. An edit is all or
  // nothing: writing index 0 and then index 2 of two moves loses both. Byte 0x0f is field 1 with
  // wire type 7, which a full command cannot decode but a delta takes as a marker that makes the
  // base present. Likewise 0x17 is the marker for field 2, and 0x1f, a marker for field 3, is
  // expected to fail.
  const Case cases[] = {
      {"full command replaces both lists", full({7, 8}, std::vector<uint64_t>{3, 4, 5}), std::nullopt, true,
       CommandPath::Full, ListEdit::Untouched, ListEdit::Untouched, true, true, "3/- 4/- 5/-", "7/- 8/-",
       "3/- 4/- 5/-"},
      {"full command without base empties the moves", full({7}, std::nullopt), std::nullopt, true, CommandPath::Full,
       ListEdit::Untouched, ListEdit::Untouched, true, false, "", "7/-", ""},
      {"neither data nor delta empties both lists", std::nullopt, std::nullopt, true, CommandPath::Full,
       ListEdit::Untouched, ListEdit::Untouched, true, false, "", "", ""},
      {"empty delta takes the full path", full({6}, std::nullopt), WireBuilder(), true, CommandPath::Full,
       ListEdit::Untouched, ListEdit::Untouched, true, false, "", "6/-", ""},
      {"data and delta take the delta path", full({6}, std::nullopt), WireBuilder().uint(9, 1), true, CommandPath::Delta,
       ListEdit::Applied, ListEdit::Untouched, false, false, "", old_history, old_moves},
      {"undecodable full command changes nothing", WireBuilder().raw({0x0f}), std::nullopt, false, CommandPath::Full,
       ListEdit::Untouched, ListEdit::Untouched, false, false, "", old_history, old_moves},
      {"undecodable delta changes nothing", std::nullopt, WireBuilder().raw({0x1f}), false, CommandPath::Delta,
       ListEdit::Untouched, ListEdit::Untouched, false, false, "", old_history, old_moves},
      {"delta with no list elements", std::nullopt, delta({}, std::vector<WireBuilder>{}), true, CommandPath::Delta,
       ListEdit::Applied, ListEdit::Applied, false, true, "", old_history, old_moves},
      {"header shortens, entry edits what stays", std::nullopt, delta({header_then_edit}, std::nullopt), true,
       CommandPath::Delta, ListEdit::Applied, ListEdit::Untouched, true, false, "", "1/- 2/9", old_moves},
      {"header lengthens with empty entries", std::nullopt, delta({header(7)}, std::nullopt), true, CommandPath::Delta,
       ListEdit::Applied, ListEdit::Untouched, true, false, "", old_history + " -/- -/-", old_moves},
      {"an index equal to the length keeps the history; the base still applies", std::nullopt,
       delta({edit(5, frame(1))}, std::vector<WireBuilder>{edit(0, WireBuilder().uint(2, 1))}), true,
       CommandPath::Delta, ListEdit::Malformed, ListEdit::Applied, false, true, "10/t", old_history, "10/t 11/-"},
      {"index 6 fails alone, after a header of 7 it applies", std::nullopt,
       delta({header(7).append(edit(6, frame(2)))}, std::nullopt), true, CommandPath::Delta, ListEdit::Applied,
       ListEdit::Untouched, true, false, "", old_history + " -/- -/2", old_moves},
      {"two edits of one index merge", std::nullopt, delta({same_index_twice}, std::nullopt), true, CommandPath::Delta,
       ListEdit::Applied, ListEdit::Untouched, true, false, "", "8/1 2/- 3/- 4/- 5/-", old_moves},
      {"a second header fails the history edit", std::nullopt, delta({header(2), header(3)}, std::nullopt), true,
       CommandPath::Delta, ListEdit::Malformed, ListEdit::Untouched, false, false, "", old_history, old_moves},
      {"delta without base edits the history only", std::nullopt, delta({edit(0, frame(4))}, std::nullopt), true,
       CommandPath::Delta, ListEdit::Applied, ListEdit::Untouched, true, false, "", "1/4 2/- 3/- 4/- 5/-", old_moves},
      {"sub-tick edits are reported in edit order", std::nullopt,
       delta({}, std::vector<WireBuilder>{edit(1, button(21)), header(3).append(edit(2, button(22)))}), true,
       CommandPath::Delta, ListEdit::Applied, ListEdit::Applied, false, true, "21/- 22/-", old_history,
       "10/- 21/- 22/-"},
      {"a malformed sub-tick edit keeps and reports the old list", std::nullopt,
       delta({}, std::vector<WireBuilder>{edit(0, button(1)), edit(2, button(2))}), true, CommandPath::Delta,
       ListEdit::Applied, ListEdit::Malformed, false, true, old_moves, old_history, old_moves},
      {"a sub-tick element of the wrong wire type", std::nullopt,
       delta({}, std::vector<WireBuilder>{WireBuilder().uint(0, 1)}), true, CommandPath::Delta, ListEdit::Applied,
       ListEdit::Malformed, false, true, old_moves, old_history, old_moves},
      {"sub-tick header 0 empties the moves", std::nullopt, delta({}, std::vector<WireBuilder>{header(0)}), true,
       CommandPath::Delta, ListEdit::Applied, ListEdit::Applied, false, true, "", old_history, ""},
      {"history marker appends an empty element", std::nullopt, WireBuilder().raw({0x17, 0x0f}), true,
       CommandPath::Delta, ListEdit::Applied, ListEdit::Applied, false, true, "", old_history, old_moves},
  };
  // Shared by all cases on purpose or not, its messages and edit buffers carry over from one case
  // to the next, so entries left from an earlier command would show up in a later result.
  UserCmdApplier applier;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state per case keeps the expected strings independent of the order of the table.
    PlayerCommandState state;
    for (int32_t t = 1; t <= 5; ++t) state.input_history.push_back(entry(t));
    state.subtick_moves = {step(10), step(11)};
    CMsgServerUserCmd command;
    if (c.data) command.data = ProtoBytes::borrow(c.data->span());
    if (c.delta_data) command.delta_data = ProtoBytes::borrow(c.delta_data->span());

    const CommandOutcome out = applier.apply(command, state);
    EXPECT_EQ(out.decoded, c.decoded);
    EXPECT_EQ(out.path, c.path);
    EXPECT_EQ(out.history_edit, c.history_edit);
    EXPECT_EQ(out.subtick_edit, c.subtick_edit);
    // Not the same as an Applied edit: a delta without history elements is Applied but leaves this
    // false, and a malformed edit leaves it false because the old list stays.
    EXPECT_EQ(out.history_changed, c.history_changed);
    EXPECT_EQ(out.has_base(), c.has_base);
    EXPECT_EQ(show_moves(out.subtick_moves), c.reported_moves);
    // At most one of the two message pointers is set, and neither after a failed decode, whatever
    // path was chosen.
    EXPECT_EQ(out.full != nullptr, c.decoded && c.path == CommandPath::Full);
    EXPECT_EQ(out.delta != nullptr, c.decoded && c.path == CommandPath::Delta);
    EXPECT_EQ(show_history(state.input_history), c.history);
    EXPECT_EQ(show_moves(state.subtick_moves), c.moves);
  }
}

// The two steps apart: a decoded command applies once; a failed decode applies nothing.
TEST(UserCmdApplier, DecodeThenApplyDecoded) {
  UserCmdApplier applier;
  PlayerCommandState state;
  const WireBuilder data = full({4}, std::vector<uint64_t>{9});
  CMsgServerUserCmd command;
  command.data = ProtoBytes::borrow(data.span());
  // Decoding fills only the applier's own message; it is not given the state at all.
  ASSERT_TRUE(applier.decode(command));
  EXPECT_TRUE(state.input_history.empty());  // nothing applied yet
  const CommandOutcome first = applier.apply_decoded(state);
  EXPECT_TRUE(first.decoded);
  EXPECT_EQ(show_history(state.input_history), "4/-");
  EXPECT_EQ(show_moves(state.subtick_moves), "9/-");
  // The first call swapped the player's empty lists into the applier. If this call swapped again,
  // the history would be empty instead of "4/-".
  EXPECT_FALSE(applier.apply_decoded(state).decoded);
  EXPECT_EQ(show_history(state.input_history), "4/-");

  // Byte 0x0b is field 1 with wire type 3, the start of a group, and nothing follows it.
  const WireBuilder bad = WireBuilder().raw({0x0b});
  command.data = ProtoBytes::borrow(bad.span());
  EXPECT_FALSE(applier.decode(command));
  // The path is still Full, but the failed decode leaves the flag false, so the call returns
  // before it sets the message pointer or touches a list.
  const CommandOutcome failed = applier.apply_decoded(state);
  EXPECT_FALSE(failed.decoded);
  EXPECT_EQ(failed.full, nullptr);
  EXPECT_EQ(show_history(state.input_history), "4/-");
}

// Checks both ends of the slot range. The key is the slot's bit pattern, so -2 becomes 4294967294,
// and the controller index is worked out from the signed value: -2 + 1 = -1 is below zero and
// gives none. Slot 2147483646 is the last with a controller, because one more would need index
// 2147483648.
TEST(PlayerKey, MapsSlotsToKeysAndControllers) {
  const struct {
    std::optional<int32_t> slot;
    uint32_t key;
    std::optional<uint32_t> controller;
  } cases[] = {
      {0, 0, 1},
      {5, 5, 6},
      {-1, 4294967295u, 0},
      {std::nullopt, 4294967295u, 0},
      {2147483646, 2147483646u, 2147483647u},
      {2147483647, 2147483647u, std::nullopt},
      {-2, 4294967294u, std::nullopt},
      {INT32_MIN, 2147483648u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot ? std::to_string(*c.slot) : "absent");
    const PlayerKey key = PlayerKey::of_slot(c.slot);
    EXPECT_EQ(key.value(), c.key);
    EXPECT_EQ(key.controller_index(), c.controller);
  }
  // Commands without a slot therefore share one state with those of slot -1.
  EXPECT_EQ(PlayerKey::of_slot(std::nullopt), PlayerKey::of_slot(-1));
}

// A whole message, commands in order, each on its own player's state.
struct MessageRun {
  PlayerCommandStates states;
  UserCmdApplier applier;
  CsvcMsgUserCommands message;
  // One flag per applied command, in message order; it keeps growing over repeated run() calls.
  std::vector<bool> decoded;

  bool run(const WireBuilder& payload) {
    // Returns before the loop, so a message that fails as a whole adds no flags and creates no
    // states.
    if (!decode_user_commands(payload.span(), message)) return false;
    for (const CMsgServerUserCmd& command : message.commands) {
      // at() creates the state before the command is applied, so even a command that fails leaves
      // its player with an empty one.
      decoded.push_back(applier.apply(command, states.at(PlayerKey::of_slot(command.player_slot))).decoded);
    }
    return true;
  }
};

WireBuilder server_cmd(std::optional<int32_t> slot, std::optional<WireBuilder> data, std::optional<WireBuilder> delta_data) {
  WireBuilder cmd;
  auto bytes = [](const WireBuilder& b) { return std::string_view(reinterpret_cast<const char*>(b.data().data()), b.data().size()); };
  if (data) cmd.bytes(1, bytes(*data));
  // A negative slot is sign-extended to 64 bits first, the way proto int32 values are written: -1
  // goes out as 18446744073709551615.
  if (slot) cmd.uint(3, static_cast<uint64_t>(static_cast<int64_t>(*slot)));
  if (delta_data) cmd.bytes(6, bytes(*delta_data));
  return cmd;
}

// The message sees a command's payload only as bytes, so the bad one for slot 1 does not stop the
// message from decoding. It fails later, in the applier, and the commands on either side still
// reach their players.
TEST(UserCmdMessage, ABadFullCommandSkipsOnlyItself) {
  MessageRun run;
  const WireBuilder payload = WireBuilder()
                                  .message(1, server_cmd(0, full({1}, std::vector<uint64_t>{}), std::nullopt))
                                  .message(1, server_cmd(1, WireBuilder().raw({0x0f}), std::nullopt))
                                  .message(1, server_cmd(2, full({3}, std::vector<uint64_t>{}), std::nullopt));
  ASSERT_TRUE(run.run(payload));
  EXPECT_EQ(run.decoded, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(show_history(run.states.at(PlayerKey(0)).input_history), "1/-");
  EXPECT_EQ(show_history(run.states.at(PlayerKey(1)).input_history), "");
  EXPECT_EQ(show_history(run.states.at(PlayerKey(2)).input_history), "3/-");
}

// The first command sets the lengths to two entries and one move, and the second writes frame 5 at
// index 1. That index is in range only because both commands reach the same state; on a new state
// the length would be 0 and the edit malformed.
TEST(UserCmdMessage, DeltasBuildOnTheSamePlayersEarlierCommands) {
  MessageRun run;
  // Slot -1 and an absent slot are one player; slot 3 is another.
  ASSERT_TRUE(run.run(WireBuilder()
                          .message(1, server_cmd(-1, std::nullopt, delta({header(2)}, std::vector<WireBuilder>{header(1)})))
                          .message(1, server_cmd(std::nullopt, std::nullopt, delta({edit(1, frame(5))}, std::nullopt)))
                          .message(1, server_cmd(3, std::nullopt, delta({edit(0, frame(6))}, std::nullopt)))));
  // The third flag is true although its history edit is malformed: decoded tells only whether the
  // command's message could be read.
  EXPECT_EQ(run.decoded, (std::vector<bool>{true, true, true}));
  // Has to come before the at() calls below, which would create any state that was not there.
  ASSERT_EQ(run.states.size(), 2u);
  EXPECT_EQ(show_history(run.states.at(PlayerKey(4294967295u)).input_history), "-/- -/5");
  EXPECT_EQ(run.states.at(PlayerKey(4294967295u)).subtick_moves.size(), 1u);
  // Slot 3 had no history: index 0 is not below its length 0.
  EXPECT_EQ(show_history(run.states.at(PlayerKey(3)).input_history), "");
  // A message that does not decode applies nothing.
  EXPECT_FALSE(run.run(WireBuilder().raw({0x0a, 0x09})));
  // Still the three flags of the first run. The bytes 0x0a 0x09 announce nine bytes for field 1
  // and then end, so no command was reached.
  EXPECT_EQ(run.decoded.size(), 3u);
}

}  // namespace
}  // namespace kestrix::second_pass::usercmd_delta
