/*
 * Turns the user-command messages of the second pass into props on the players' pawns.
 * apply_user_commands decodes a message into the reused state.message, chooses where scalar
 * changes go and hands the commands over in order; apply_command decodes one, applies it to that
 * player's command state and, given a base and an existing pawn, stores the props. The applier
 * holds the decoded command between decode and apply_decoded, so these must run as a pair. Each
 * player's shared history list is cached until a command changes that history.
 */
#include "kestrix/parser/second_pass/usercmd/usercmd_handler.h"

#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_columns_sink.h"

namespace kestrix::second_pass {
namespace {

using usercmd_delta::CommandOutcome;
using usercmd_delta::CommandPath;
using usercmd_delta::PlayerKey;

// Tested before masking, since the mask would turn it into the ordinary-looking index 0x3FFF.
constexpr uint32_t kNoPawnHandle = 0xFFFFFF;
constexpr size_t kPhaseDeltaDecode = 4;
constexpr size_t kPhaseFullDecode = 5;
constexpr size_t kPhaseFullApply = 6;
constexpr size_t kPhaseDeltaApply = 7;

// Adds the time since `started` and one call to a phase, when profiling.
struct PhaseClock {
  profile::LoopProfile* profile = nullptr;
  profile::Clock::time_point started{};

  // Without profiling the pointer stays null and the clock is not read. The initializer of started
  // reads profile, so profile must be declared first.
  explicit PhaseClock(SecondPassParser& parser)
      : profile(parser.profile_enabled ? &parser.profile : nullptr),
        started(profile != nullptr ? profile::Clock::now() : profile::Clock::time_point{}) {}
  void lap(size_t phase) {
    if (profile == nullptr) return;
    const auto now = profile::Clock::now();
    profile->phase_durations[phase] += now - started;
    profile->phase_calls[phase] += 1;
    // Restarting here makes the next lap measure its own phase alone.
    started = now;
  }
};

EntityRecord* existing_entity(SecondPassParser& parser, uint32_t index) {
  if (index >= parser.entity_table.size()) return nullptr;
  EntityRecord& e = parser.entity_table[index];
  return e.empty() ? nullptr : &e;
}

const SharedList<InputHistory>& shared_history(UserCmdState& state, PlayerKey key,
                                               const usercmd_delta::PlayerCommandState& player) {
  // An entry just created by [] is empty and gets filled from the player's current history; later
  // calls reuse it.
  SharedList<InputHistory>& shared = state.shared_histories[key];
  if (!shared) shared = share_input_history(player.input_history);
  return shared;
}

void apply_command(SecondPassParser& parser, ScalarChangeSink* sink, const usercmd_delta::CMsgServerUserCmd& command) {
  UserCmdState& state = parser.usercmd;
  const PlayerKey key = PlayerKey::of_slot(command.player_slot);
  PhaseClock clock(parser);
  const bool decoded = state.applier.decode(command);
  // Mirrors how the command is read: a delta that is present but empty counts as a full command.
  const bool full = !(command.delta_data && !command.delta_data->empty());
  // Leaves before the lap and before the player's state is touched, so a failed command is neither
  // counted nor applied.
  if (!decoded) return;
  clock.lap(full ? kPhaseFullDecode : kPhaseDeltaDecode);

  usercmd_delta::PlayerCommandState& player = state.players.at(key);
  const CommandOutcome out = state.applier.apply_decoded(player);
  // Must come before shared_history below, which would otherwise return the list made from the old
  // history.
  if (out.history_changed) state.shared_histories.erase(key);

  if (out.has_base()) {
    std::optional<uint32_t> pawn_index;
    if (out.path == CommandPath::Full) {
      // A full command has no fallback to the controller: an absent handle is masked to 0x3FFF and
      // looked up like any other index.
      pawn_index = out.full->base->pawn_entity_handle.value_or(kNoEntity) & kEntityHandleMask;
    } else {
      pawn_index = delta_command_pawn(parser, key, out.delta->base->pawn_entity_handle);
    }
    EntityRecord* pawn = pawn_index ? existing_entity(parser, *pawn_index) : nullptr;
    if (pawn != nullptr) {
      UserCmdListValues lists{shared_history(state, key, player), share_subtick_moves(out.subtick_moves)};
      if (out.path == CommandPath::Full) {
        store_full_command_props(*pawn, sink, *out.full, std::move(lists));
      } else {
        store_delta_command_props(*pawn, sink, *out.delta, std::move(lists));
      }
    }
  }
  clock.lap(full ? kPhaseFullApply : kPhaseDeltaApply);
}

}  // namespace

std::optional<uint32_t> delta_command_pawn(const SecondPassParser& parser, PlayerKey key,
                                           std::optional<uint32_t> pawn_handle) {
  if (pawn_handle && *pawn_handle != kNoPawnHandle) return *pawn_handle & kEntityHandleMask;
  const std::optional<uint32_t> controller = key.controller_index();
  if (!controller) return std::nullopt;
  if (const auto id = parser.special_ids()[first_pass::SpecialProp::kControllerPlayerPawn]) {
    const Variant* handle = find_entity_prop(parser, *id, *controller);
    // A handle of another kind is passed over, and the player records are tried instead.
    if (handle != nullptr && handle->kind() == VariantKind::U32)
      return handle->get<VariantKind::U32>() & kEntityHandleMask;
  }
  for (const auto& [pawn, record] : parser.player_table) {
    // The first record of the controller decides, even if its pawn is empty.
    if (record.controller == controller) return record.pawn;
  }
  return std::nullopt;
}

void apply_user_commands(SecondPassParser& parser, std::span<const uint8_t> payload) {
  UserCmdState& state = parser.usercmd;
  if (!usercmd_delta::decode_user_commands(payload, state.message)) return;
  // Bound per message: the parser (and its store) may have moved since the last one.
  std::optional<SparseColumnsSink> sparse;
  ScalarChangeSink* sink = state.scalar_changes;
  // A listener set on the state takes precedence over the sparse columns.
  if (sink == nullptr && parser.sparse_columns) sink = &sparse.emplace(*parser.sparse_columns);
  for (const usercmd_delta::CMsgServerUserCmd& command : state.message.commands) apply_command(parser, sink, command);
}

}  // namespace kestrix::second_pass
