// User-command decoding throughput: every user-commands message of each recording, decoded
// and applied to fresh per-player command states in each iteration (commands/s). The
// recordings carry only full commands; their delta twins drive the delta path. The
// input-track extraction over the same messages is the reference figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"
#include "kestrix/parser/second_pass/usercmd/delta/testing/delta_twin.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"
#include "tessel/parser/context.h"
#include "tessel/parser/parser.h"

namespace {

using namespace kestrix::second_pass::usercmd_delta;

const char* const kDemos[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};

// Owns its bytes, so the messages can be replayed after the parser that delivered them is gone.
struct Message {
  uint32_t tick;
  std::vector<uint8_t> payload;
};

class Collector : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override { return tessel::parser::Interests::SVC_MESSAGE; }
  tessel::parser::CallbackResult on_svc_message(const tessel::parser::Context& ctx, uint32_t type,
                                                std::span<const uint8_t> payload) override {
    // The interest covers service messages of other types too, so the type is tested here. The
    // payload arrives as a view and is copied.
    if (type == tessel::proto::svc_UserCmds) messages.push_back({ctx.tick, {payload.begin(), payload.end()}});
    return {};
  }
  std::vector<Message> messages;
};

// Gives an empty list when the file does not open and also when parsing stops with an error:
// messages gathered up to that point are dropped, and the recording is then left out of the
// benchmarks.
std::vector<Message> collect(const std::string& path) {
  auto parser = tessel::parser::Parser::from_file(path);
  if (!parser.has_value()) return {};
  auto handle = parser->add_observer(Collector());
  if (!parser->run_to_end().has_value()) return {};
  // The observer was handed over to the parser, so its messages are reached through the handle and
  // moved out before both go out of scope.
  return std::move(handle->borrow()->messages);
}

// One encoder sees all messages in recording order. A message for which it returns no twin is left
// out, so the result may be shorter than the input; the ticks are kept.
std::vector<Message> delta_twins(const std::vector<Message>& messages) {
  testing::DeltaTwinEncoder encoder;
  std::vector<Message> out;
  for (const Message& m : messages) {
    if (auto twin = encoder.twin(m.payload)) out.push_back({m.tick, std::move(*twin)});
  }
  return out;
}

// The applier and the message buffer are reused throughout, but the player states start anew in
// each iteration, so no pass finds a base left by the one before it.
void run_module(benchmark::State& state, const std::vector<Message>& messages) {
  UserCmdApplier applier;
  CsvcMsgUserCommands message;
  uint64_t commands = 0, base_commands = 0;
  for (auto _ : state) {
    PlayerCommandStates states;
    for (const Message& m : messages) {
      if (!decode_user_commands(m.payload, message)) return state.SkipWithError("message does not decode");
      for (const CMsgServerUserCmd& command : message.commands) {
        // The state is picked by player slot, so commands of different players in one message each
        // meet their own history.
        const CommandOutcome out = applier.apply(command, states.at(PlayerKey::of_slot(command.player_slot)));
        base_commands += out.has_base();
        benchmark::DoNotOptimize(out.subtick_moves.data());
        ++commands;
      }
    }
    benchmark::DoNotOptimize(states.size());
  }
  // Decoding alone is not enough: a run in which no command had a base, an empty list of twins
  // included, is reported as an error instead of as a rate.
  if (base_commands == 0) state.SkipWithError("no command decoded");
  // `commands` already sums over the iterations, so it is not multiplied by their number.
  state.SetItemsProcessed(static_cast<int64_t>(commands));
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

// Takes the same messages as run_module(), with a new extractor per iteration. The extractor's own
// count is added up, read before finish() is called.
void run_extractor(benchmark::State& state, const std::vector<Message>& messages) {
  uint64_t commands = 0;
  for (auto _ : state) {
    dezi::input_command::InputCommandExtractor extractor(false);
    for (const Message& m : messages) {
      if (!extractor.handle_user_commands(m.tick, m.payload).has_value()) return state.SkipWithError("decode");
    }
    commands += extractor.recording().counters.commands;
    benchmark::DoNotOptimize(extractor.finish().counters.commands);
  }
  state.SetItemsProcessed(static_cast<int64_t>(commands));
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

// Adds four benchmarks for each recording found. The lambdas hold the shared pointers, so the
// messages outlive this function and each list serves two benchmarks without a second copy.
int register_benchmarks() {
  for (const char* name : kDemos) {
    const std::string path = std::string(VANTORA_DEMO_DIR) + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    auto messages = std::make_shared<std::vector<Message>>(collect(path));
    if (messages->empty()) continue;
    auto twins = std::make_shared<std::vector<Message>>(delta_twins(*messages));
    benchmark::RegisterBenchmark((std::string("UserCmdModule/full/") + name).c_str(),
                                 [messages](benchmark::State& s) { run_module(s, *messages); });
    benchmark::RegisterBenchmark((std::string("UserCmdModule/delta_twin/") + name).c_str(),
                                 [twins](benchmark::State& s) { run_module(s, *twins); });
    benchmark::RegisterBenchmark((std::string("InputTrackExtractor/full/") + name).c_str(),
                                 [messages](benchmark::State& s) { run_extractor(s, *messages); });
    benchmark::RegisterBenchmark((std::string("InputTrackExtractor/delta_twin/") + name).c_str(),
                                 [twins](benchmark::State& s) { run_extractor(s, *twins); });
  }
  return 0;
}

// Exists for its initializer, which registers the benchmarks before main() starts to run them. The
// recordings are therefore parsed at program start, even when a filter selects none of these
// benchmarks.
const int kRegistered = register_benchmarks();

}  // namespace

BENCHMARK_MAIN();
