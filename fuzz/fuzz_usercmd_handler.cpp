// Arbitrary bytes through the second pass's user-command handler, over a parser that holds the
// entities and players of a built match: the input is a sequence of chunks (a flag byte, a
// slot byte, a 2-byte length, the bytes), each handed over as a whole user-commands message,
// or wrapped as one full or delta command of that slot. Whatever arrives, every stored
// "usercmd_" prop keeps its kind and every stored input history matches its player's state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_handler.h"
#include "tessel/proto/wire/encoder.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace {

using namespace kestrix::second_pass;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// The settings and demo bytes sit beside the two parsers that were given them and, being declared
// first, are destroyed last. The constructor's order matters: settings, demo, first pass, then a
// second-pass parser built from the first pass's result.
struct Match {
  kestrix::ParseSettings settings;
  std::vector<uint8_t> demo;
  std::unique_ptr<kestrix::first_pass::FirstPassParser> first;
  std::unique_ptr<SecondPassParser> parser;

  Match() {
    settings.lookup_table = &field_path_lookup_table();
    settings.wanted_player_props = {"usercmd_forward_move"};
    settings.parse_entities = true;
    demo = vantora::testing::build_demo(vantora::testing::small_match()).value().bytes;
    first = std::make_unique<kestrix::first_pass::FirstPassParser>(settings);
    parser = std::make_unique<SecondPassParser>(first->run(demo).value(), 16, true, std::nullopt,
                                                settings.feature_flags);
    check(parser->run(demo).has_value());
  }
};

// Ids without a case fall to F32, so a new prop of another kind needs its own case here, or the
// check after the chunks traps on it.
VariantKind expected_kind(uint32_t id) {
  switch (id) {
    case UserCmdProp::kButtonState1:
    case UserCmdProp::kButtonState1 + 1:
    case UserCmdProp::kButtonState1 + 2: return VariantKind::U64;
    case UserCmdProp::kConsumedServerAngleChanges: return VariantKind::U32;
    case UserCmdProp::kLeftHandDesired: return VariantKind::Bool;
    case UserCmdProp::kInputHistory: return VariantKind::InputHistory;
    case UserCmdProp::kSubtickMoves: return VariantKind::UserCmdSubtickMoves;
    case UserCmdProp::kImpulse:
    case UserCmdProp::kMouseDx:
    case UserCmdProp::kMouseDy:
    case UserCmdProp::kWeaponSelect:
    case UserCmdProp::kAttack1StartHistoryIndex:
    case UserCmdProp::kAttack2StartHistoryIndex:
    case UserCmdProp::kClientTick: return VariantKind::I32;
    default: return VariantKind::F32;
  }
}

// Removed from each non-empty entity before an input runs; a prop the handler stores but this list
// lacks would carry over into the next input.
constexpr uint32_t kUserCmdPropIds[] = {100000022, 100000023, 100000024, 100000025, 100000026, 100000027, 100000028,
                                         100000029, 100000030, 100000031, 100000032, 100000033, 100000034, 100000039,
                                         100000040, 100000041, 100000043, 100001000, 100001001, 100001002};

bool is_usercmd_prop(uint32_t id) {
  return (id >= UserCmdProp::kViewAngleX && id <= UserCmdProp::kUpMove) ||
         (id >= UserCmdProp::kInputHistory && id <= UserCmdProp::kClientTick);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and reused, so the match is parsed once per process. The reset below
  // clears the user-command state and props the previous input left in it.
  static Match match;
  SecondPassParser& parser = *match.parser;
  parser.usercmd = UserCmdState{};
  for (EntityRecord& e : parser.entity_table) {
    if (e.empty()) continue;
    for (uint32_t id : kUserCmdPropIds) e.props.remove(id);
  }

  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= 4) {
    const uint8_t flag = rest[0];
    // The byte is read as signed, so 0xFF becomes slot -1 and negative slots are tried too.
    const int32_t slot = static_cast<int8_t>(rest[1]);
    // Low byte first, then clamped to what is left: 0x10 0x01 claims 272 bytes, but with 9
    // remaining the chunk gets 5. Without the clamp, subspan would reach past the end.
    const size_t length = std::min<size_t>(rest.size() - 4, size_t{rest[2]} | size_t{rest[3]} << 8);
    const std::span<const uint8_t> bytes = rest.subspan(4, length);
    // Every chunk uses up at least its 4 header bytes, so the loop ends even when all lengths are
    // 0.
    rest = rest.subspan(4 + length);
    // The remainder picks the road and bit 3 is read apart from it: flag 8 leaves 2, a delta
    // command with a slot; flag 1 is a full command without one; flag 9 leaves 0, so the bytes go
    // in raw and bit 3 has no effect.
    if (flag % 3 == 0) {
      apply_user_commands(parser, bytes);
    } else {
      tessel::proto::CSvcMsgUserCommands message;
      auto& command = message.commands.emplace_back();
      if (flag & 8) command.player_slot = slot;
      const std::string payload(bytes.begin(), bytes.end());
      if (flag % 3 == 1) command.data = payload;
      else command.delta_data = payload;
      const std::vector<uint8_t> encoded = tessel::proto::encode(message);
      apply_user_commands(parser, encoded);
    }
  }

  for (const EntityRecord& e : parser.entity_table) {
    e.props.for_each([](uint32_t id, const Variant& v) {
      if (is_usercmd_prop(id)) check(v.kind() == expected_kind(id));
    });
  }
  for (const auto& [key, shared] : parser.usercmd.shared_histories) {
    const auto* player = parser.usercmd.players.find(key);
    // Each stored history needs a player under the same key; only the two lengths are compared,
    // not the entries.
    check(player != nullptr && shared != nullptr && shared->size() == player->input_history.size());
  }
  return 0;
}
