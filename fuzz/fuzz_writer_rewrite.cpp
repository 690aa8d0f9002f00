// Random rewrites of small builder demos: the input drives a generator that picks the
// interests and every answer of a rewriter (keep, replace with random bytes, drop, edited
// tables and entries, entity values of the right or the wrong kind, injected fields, track
// and rewrite answers). The writer runs into memory; a successful output is parsed again.
// Errors are fine; crashes, hangs and sanitizer reports are not.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/entity/field/field_value.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace {

using tessel::Result;
using tessel::Status;
using tessel::entity::Entity;
using tessel::entity::FieldValue;
using tessel::entity::FieldValueKind;
using tessel::parser::Context;
using namespace tessel::parser::demo::writer;

// Draws from the fuzz input first, so libFuzzer's mutations steer the decisions directly;
// once the input is used up, a splitmix64 seeded from it goes on.
class Decisions {
 public:
  // Every input byte is folded into the seed, so inputs that share a prefix still go on
  // differently once their bytes are used up.
  explicit Decisions(std::span<const uint8_t> input) : input_(input) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint8_t b : input) h = (h ^ b) * 0x100000001B3ull;
    state_ = h;
  }

  // Never runs dry: after the last input byte it hands out the top 8 bits of each generator step,
  // so callers need no end-of-input check.
  uint8_t byte() {
    if (pos_ < input_.size()) return input_[pos_++];
    return static_cast<uint8_t>(next() >> 56);
  }
  // First byte drawn is the highest: 00 00 01 02 gives 258.
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  // 0 .. n-1 (n > 0).
  uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }
  // True with probability about 1/n.
  bool one_in(uint32_t n) { return below(n) == 0; }

  // The length is drawn before the content and may be 0 or max_len itself. With max_len 64 a byte
  // of 70 gives 70 % 65 = 5, and the next five draws fill the vector.
  std::vector<uint8_t> bytes(size_t max_len) {
    std::vector<uint8_t> out(below(static_cast<uint32_t>(max_len) + 1));
    for (uint8_t& b : out) b = byte();
    return out;
  }
  // Any byte value may appear, zeros and invalid UTF-8 included.
  std::string text(size_t max_len) {
    std::string out(below(static_cast<uint32_t>(max_len) + 1), '\0');
    for (char& c : out) c = static_cast<char>(byte());
    return out;
  }
  // Flips, overwrites, truncates or extends a copy of `in`.
  std::vector<uint8_t> mutate(std::span<const uint8_t> in) {
    std::vector<uint8_t> out(in.begin(), in.end());
    // One to four edits, each applied to the result of the one before, so a byte appended by one
    // edit can be flipped or cut off by the next.
    const uint32_t edits = 1 + below(4);
    for (uint32_t i = 0; i < edits; ++i) {
      switch (below(4)) {
        case 0:
          // The emptiness tests in these cases also protect below(), which would otherwise divide
          // by zero.
          if (!out.empty()) out[below(static_cast<uint32_t>(out.size()))] ^= static_cast<uint8_t>(1u << below(8));
          break;
        case 1:
          if (!out.empty()) out[below(static_cast<uint32_t>(out.size()))] = byte();
          break;
        case 2:
          // The new size is 0 to size - 1, so this edit drops at least one byte and may leave
          // nothing.
          if (!out.empty()) out.resize(below(static_cast<uint32_t>(out.size())));
          break;
        default:
          out.push_back(byte());
          break;
      }
    }
    return out;
  }

 private:
  // The state moves on by a fixed odd step and only the returned copy is mixed, so the sequence
  // depends on the seed alone. The arithmetic relies on unsigned wraparound.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::span<const uint8_t> input_;
  size_t pos_ = 0;
  uint64_t state_ = 0;
};

float random_float(Decisions& d) {
  switch (d.below(4)) {
    case 0: return 0.0f;
    // Multiples of 0.125 from -1250 to 1250: a remainder of 0 gives -10000 / 8 = -1250, and 20000
    // gives 1250.
    case 1: return static_cast<float>(static_cast<int32_t>(d.u32() % 20001) - 10000) / 8.0f;
    // Reached for draws 2 and 3, so about half of the results are raw bit patterns.
    default: {
      const uint32_t bits = d.u32();
      float f;
      static_assert(sizeof f == sizeof bits);
      std::memcpy(&f, &bits, sizeof f);
      return f;  // NaN and infinities included on purpose
    }
  }
}

FieldValue random_value(Decisions& d, FieldValueKind kind) {
  // Drawn before the switch for every kind, so each call uses these eight bytes even when the
  // value is a string or a float. The narrower integers keep the low bits: a last byte of 0xFF
  // makes Signed8 -1.
  const uint64_t wide = (static_cast<uint64_t>(d.u32()) << 32) | d.u32();
  switch (kind) {
    case FieldValueKind::Boolean: return FieldValue(d.one_in(2));
    case FieldValueKind::String: return FieldValue(d.text(40));
    case FieldValueKind::Float: return FieldValue(random_float(d));
    // Braced initializers are evaluated left to right, so the components take their draws in index
    // order.
    case FieldValueKind::Vector2D: return FieldValue(std::array<float, 2>{random_float(d), random_float(d)});
    case FieldValueKind::Vector3D:
      return FieldValue(std::array<float, 3>{random_float(d), random_float(d), random_float(d)});
    case FieldValueKind::Vector4D:
      return FieldValue(std::array<float, 4>{random_float(d), random_float(d), random_float(d), random_float(d)});
    case FieldValueKind::Signed8: return FieldValue(static_cast<int8_t>(wide));
    case FieldValueKind::Signed16: return FieldValue(static_cast<int16_t>(wide));
    case FieldValueKind::Signed32: return FieldValue(static_cast<int32_t>(wide));
    case FieldValueKind::Signed64: return FieldValue(static_cast<int64_t>(wide));
    case FieldValueKind::Unsigned8: return FieldValue(static_cast<uint8_t>(wide));
    case FieldValueKind::Unsigned16: return FieldValue(static_cast<uint16_t>(wide));
    case FieldValueKind::Unsigned32: return FieldValue(static_cast<uint32_t>(wide));
    case FieldValueKind::Unsigned64: return FieldValue(wide);
  }
  // Reached only by a kind without a case above; the result is then a default-constructed value.
  return FieldValue();
}

// 14 is the number of kinds random_value handles. The cast counts on the enumerators running from
// 0 to 13, and a kind added later is not picked until this bound grows.
FieldValueKind random_kind(Decisions& d) { return static_cast<FieldValueKind>(d.below(14)); }

// Answers every hook its interests name with random decisions. `rate` keeps most answers
// "no change" so runs get deep into the demo before an edit makes the input unreadable; a
// rate of 0 never edits (only the track and rewrite answers stay random).
class RandomRewriter final : public DemoRewriter {
 public:
  // The pointer is borrowed, and all rewriters of a run draw from the same object as the driver.
  // Their answers therefore depend on the order in which the writer calls them, and the Decisions
  // must outlive the writer.
  RandomRewriter(Decisions* d, RewriteInterests interests, uint32_t rate)
      : d_(d), interests_(interests), rate_(rate) {}

  RewriteInterests interests() const override { return interests_; }

  Result<RewriteAction> rewrite_demo_message(const Context&, uint32_t, uint32_t,
                                             std::span<const uint8_t> payload) override {
    return byte_action(payload);
  }
  Result<RewriteAction> rewrite_packet_message(const Context&, uint32_t, uint32_t,
                                               std::span<const uint8_t> message) override {
    return byte_action(message);
  }
  // Edits the list in place and reports success in every case; the changed vector is the only
  // answer the writer gets.
  Status rewrite_packet_messages(const Context&, uint32_t, std::vector<PacketMessage>& messages) override {
    if (!edit()) return tessel::ok();
    switch (d_->below(4)) {
      case 0:
        if (!messages.empty()) messages.erase(messages.begin() + d_->below(static_cast<uint32_t>(messages.size())));
        break;
      case 1:
        // The + 1 allows insertion at the end and keeps the argument of below() above zero when
        // the list is empty.
        messages.insert(messages.begin() + d_->below(static_cast<uint32_t>(messages.size()) + 1),
                        PacketMessage::make(d_->below(400), d_->bytes(32)));
        break;
      case 2:
        if (messages.size() > 1) {
          // Both indexes are drawn independently and may be equal, which leaves the order as it
          // was.
          std::swap(messages[d_->below(static_cast<uint32_t>(messages.size()))],
                    messages[d_->below(static_cast<uint32_t>(messages.size()))]);
        }
        break;
      default:
        if (!messages.empty()) {
          PacketMessage& m = messages[d_->below(static_cast<uint32_t>(messages.size()))];
          m.data = d_->mutate(m.data);
        }
        break;
    }
    return tessel::ok();
  }
  Result<RewriteAction> rewrite_demo_string_tables(const Context&, uint32_t,
                                                   tessel::proto::CDemoStringTables& message) override {
    if (!edit()) return RewriteAction::keep();
    switch (d_->below(4)) {
      case 0: return RewriteAction::drop();
      case 1: return RewriteAction::replace(d_->bytes(64));
      default:
        // About one item in four is touched, and then either its str or its data, not both. The
        // answer is modified() even if no item was picked, so a table with unchanged content also
        // takes that road.
        for (auto& table : message.tables) {
          for (auto& item : table.items) {
            if (!d_->one_in(4)) continue;
            if (d_->one_in(2)) item.str = tessel::proto::wire::ProtoBytes(d_->text(24));
            else item.data = tessel::proto::wire::ProtoBytes(d_->text(48));
          }
        }
        return RewriteAction::modified();
    }
  }
  Status rewrite_string_table_entry(const Context&, uint32_t, std::string_view,
                                    StringTableEntryUpdate& update) override {
    if (!edit()) return tessel::ok();
    switch (d_->below(5)) {
      // The key is assigned directly here, so the changed flag has to be set along with it.
      case 0: update.key = d_->text(24); update.changed = true; break;
      case 1: update.clear_key(); break;
      case 2: update.clear_value(); break;
      case 3:
        // An entry without a value has nothing to mutate and gets up to 48 random bytes instead.
        update.set_value(update.value ? d_->mutate(*update.value) : d_->bytes(48));
        break;
      default: update.set_value(d_->bytes(48)); break;
    }
    return tessel::ok();
  }
  Result<RewriteAction> rewrite_svc_create_string_table(const Context&, uint32_t,
                                                        tessel::proto::CSvcMsgCreateStringTable& message) override {
    if (!edit()) return RewriteAction::keep();
    switch (d_->below(6)) {
      case 0: return RewriteAction::drop();
      case 1: return RewriteAction::replace(d_->bytes(64));
      // Gives -8 to 4087, so negative counts and counts that disagree with the data both occur.
      case 2: message.num_entries = static_cast<int32_t>(d_->u32() % 4096) - 8; break;
      // Gives -2 to 67, which covers negative sizes, zero and sizes that are not whole bytes.
      case 3: message.user_data_size_bits = static_cast<int32_t>(d_->below(70)) - 2; break;
      case 4: message.data_compressed = d_->one_in(2); break;
      default:
        // An absent payload stays absent, yet the message is still reported as modified.
        if (message.string_data) message.string_data = as_text(d_->mutate(message.string_data->bytes()));
        break;
    }
    return RewriteAction::modified();
  }
  Result<RewriteAction> rewrite_svc_update_string_table(const Context&, uint32_t,
                                                        tessel::proto::CSvcMsgUpdateStringTable& message) override {
    if (!edit()) return RewriteAction::keep();
    switch (d_->below(5)) {
      case 0: return RewriteAction::drop();
      case 1: return RewriteAction::replace(d_->bytes(64));
      // Gives -4 to 35, so the id may be negative or name a table the demo does not have.
      case 2: message.table_id = static_cast<int32_t>(d_->below(40)) - 4; break;
      case 3: message.num_changed_entries = static_cast<int32_t>(d_->u32() % 4096) - 8; break;
      default:
        if (message.string_data) message.string_data = as_text(d_->mutate(message.string_data->bytes()));
        break;
    }
    return RewriteAction::modified();
  }
  Result<RewriteAction> rewrite_packet_entities_post_state(const Context&, uint32_t,
                                                           tessel::proto::CSvcMsgPacketEntities& message) override {
    if (!edit()) return RewriteAction::keep();
    switch (d_->below(6)) {
      case 0: return RewriteAction::drop();  // refused by the writer
      case 1: return RewriteAction::replace(d_->bytes(64));
      case 2: message.updated_entries = static_cast<int32_t>(d_->u32() % 2048) - 8; break;
      case 3: message.legacy_is_delta = d_->one_in(2); break;
      // Takes 0, 1 or 2.
      case 4: message.has_pvs_vis_bits_deprecated = d_->below(3); break;
      default:
        if (message.entity_data) message.entity_data = as_text(d_->mutate(message.entity_data->bytes()));
        break;
    }
    return RewriteAction::modified();
  }
  // An empty optional leaves the field alone. With an edit, a quarter of the values get a drawn
  // kind, and 1 in 14 of those draws hits the current kind anyway, so roughly 23 percent are of a
  // different kind.
  std::optional<FieldValue> replace_entity_field(const Context&, bool, const Entity&, std::string_view,
                                                 const FieldValue& current) override {
    if (!edit()) return std::nullopt;
    // Mostly the field's own kind; now and then any kind, which the encoder must refuse.
    return random_value(*d_, d_->one_in(4) ? random_kind(*d_) : current.kind());
  }
  std::vector<FieldInjection> append_entity_fields(const Context&, bool, const Entity& entity) override {
    std::vector<FieldInjection> out;
    if (!edit()) return out;
    // One to three attempts; the same field may be picked more than once.
    const uint32_t count = 1 + d_->below(3);
    for (uint32_t i = 0; i < count; ++i) {
      if (d_->one_in(5)) {
        // One attempt in five uses either random text, possibly empty, or a fixed made-up name,
        // with a value of any kind.
        out.emplace_back(d_->one_in(2) ? d_->text(16) : std::string("m_nNoSuchField"), random_value(*d_, random_kind(*d_)));
        continue;
      }
      // A field the class knows: its own kind when it holds a value, else any kind.
      const auto fields = entity.fields();
      // An entity without fields uses up the attempt, so fewer injections than count, or none, may
      // come back.
      if (fields.empty()) continue;
      const auto& f = fields[d_->below(static_cast<uint32_t>(fields.size()))];
      // The null test comes first: a field without a value has no kind to copy, and one_in() is
      // then not drawn at all.
      const FieldValueKind kind = f.value && !d_->one_in(4) ? f.value->kind() : random_kind(*d_);
      out.emplace_back(f.name, random_value(*d_, kind));
    }
    return out;
  }
  // Both answers are drawn anew on each call, so the same entity may be accepted once and declined
  // the next time. They ignore the rate, so rewriters that never edit vary here too.
  bool should_rewrite_entity(const Context&, bool, const Entity&) override { return !d_->one_in(4); }
  bool should_track_entity(const Context&, bool, const Entity&) override { return !d_->one_in(4); }

 private:
  static std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
  // Rate 0 returns before drawing, so a rewriter that never edits uses up no input here. Otherwise
  // a rate of 2 means an edit about every second time, and 256 about one in 256.
  bool edit() { return rate_ != 0 && d_->one_in(rate_); }

  // Shared by the two hooks that see raw bytes.
  Result<RewriteAction> byte_action(std::span<const uint8_t> bytes) {
    if (!edit()) return RewriteAction::keep();
    switch (d_->below(4)) {
      case 0: return RewriteAction::drop();
      case 1: return RewriteAction::replace(d_->bytes(64));
      case 2: return RewriteAction::replace(d_->mutate(bytes));
      // Replaces the bytes with an equal copy, which sends unchanged content through the
      // replacement path.
      default: return RewriteAction::replace(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }

  Decisions* d_;
  RewriteInterests interests_;
  uint32_t rate_;
};

// Asks the parser for everything it can decode, so the re-parse walks the whole output.
class Everything final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override {
    using tessel::parser::Interests;
    return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE |
           Interests::STRING_TABLE_ENTRIES | Interests::BASE_GAME_EVENT | Interests::TICK_END;
  }
};

// Built once: two small scripts, each with the defaults, with every optional encoding
// switched on, and with plain frames, codec transitions and no tables frame or full packet.
const std::vector<std::vector<uint8_t>>& demos() {
  // Initialized on the first call and never changed afterwards, so references to the demos stay
  // valid across runs. The order is script first, then options: indexes 0 to 2 are schema_zoo with
  // default, encoded and plain options, 3 to 5 small_match with the same three.
  static const std::vector<std::vector<uint8_t>> built = [] {
    vantora::testing::BuildOptions encoded;
    encoded.compression = vantora::testing::FrameCompression::All;
    encoded.string_tables.key_history = true;
    encoded.string_tables.compress_values = true;
    encoded.compress_create_data = true;
    encoded.pvs_vis_bits = true;
    vantora::testing::BuildOptions plain;
    plain.compression = vantora::testing::FrameCompression::None;
    plain.path_encoding = vantora::testing::PathEncoding::Transitions;
    plain.string_tables_frame = false;
    plain.full_packet_after_first_tick = false;
    std::vector<std::vector<uint8_t>> out;
    for (const auto& script : {vantora::testing::schema_zoo(), vantora::testing::small_match(true)}) {
      for (const auto& options : {vantora::testing::BuildOptions{}, encoded, plain}) {
        auto demo = vantora::testing::build_demo(script, options);
        // A demo that cannot be built is a fault of the setup and not of an input, so it ends the
        // process with a message.
        if (!demo.has_value()) {
          std::fprintf(stderr, "builder demo failed: %s\n", demo.error().display().c_str());
          std::abort();
        }
        out.push_back(std::move(demo->bytes));
      }
    }
    return out;
  }();
  return built;
}

// With VANTORA_FUZZ_STATS set, how far the runs got is printed at exit: a fuzzer whose
// rewrites always fail early would test little of the writer.
struct Stats {
  // Each count is at most the one before it: a run is counted at the start, as written once the
  // writer succeeds, and as reparsed once the output was parsed to its end.
  uint64_t runs = 0, written = 0, reparsed = 0;
  ~Stats() {
    if (std::getenv("VANTORA_FUZZ_STATS") != nullptr) {
      std::fprintf(stderr, "runs %llu, writer ok %llu, re-parse ok %llu\n", static_cast<unsigned long long>(runs),
                   static_cast<unsigned long long>(written), static_cast<unsigned long long>(reparsed));
    }
  }
};
// Static storage makes the destructor run at normal exit; a process that ends in abort() prints no
// counts.
Stats stats;

}  // namespace

// libFuzzer calls this once before the first input, so building the demos is not charged to that
// input's run time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  demos();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared before the writer and therefore destroyed after it, as the rewriters hold a pointer
  // to it.
  Decisions d(std::span<const uint8_t>(data, size));
  // The first input byte picks the demo: 7 % 6 = 1 is schema_zoo with the encoded options. An
  // empty input takes the byte from the generator.
  const auto& input = demos()[d.below(static_cast<uint32_t>(demos().size()))];

  auto writer = DemoWriter::from_reader(std::make_unique<tessel::stream::MemorySource>(input),
                                        std::make_unique<tessel::stream::VectorSink>());
  if (!writer.has_value()) std::abort();  // the builder's demos always open
  // Zero, one or two rewriters; with none, passive stays true and the run is a plain copy.
  const uint32_t rewriters = d.below(3);
  bool passive = true;  // no rewriter ever edits
  for (uint32_t i = 0; i < rewriters; ++i) {
    // The mask keeps only bits that are defined interests.
    const RewriteInterests interests(d.u32() & RewriteInterests::all().bits());
    // The shift runs from 1 to 8, so an editing rewriter has a rate that is a power of two from 2
    // to 256: below(8) = 0 gives 2, and 7 gives 256.
    const uint32_t rate = d.one_in(4) ? 0 : 1u << (1 + d.below(8));  // never, or one answer in 2 .. 512
    passive = passive && rate == 0;
    writer->add_rewriter(RandomRewriter(&d, interests, rate));
  }
  // Without edits and without DEMO_MESSAGE (which re-encodes every frame), the writer must
  // copy the input byte for byte, whatever it decoded and tracked on the way.
  const bool must_be_identical = passive && !writer->interests().contains(RewriteInterests::DEMO_MESSAGE);
  ++stats.runs;
  if (Status status = writer->run(); !status.has_value()) {
    // Valid input and no edits: nothing may fail.
    if (passive) {
      std::fprintf(stderr, "run without edits failed: %s\n", status.error().display().c_str());
      std::abort();
    }
    // With edits a refusal is a valid outcome, as random answers can make a message or table
    // unreadable for the rest of the run.
    return 0;
  }
  ++stats.written;

  auto [parser, sink] = std::move(*writer).into_parts();
  // The cast holds because the sink was created as a VectorSink above. The reference points into
  // that sink, which must stay alive until the re-parse is done.
  const std::vector<uint8_t>& output = static_cast<tessel::stream::VectorSink&>(*sink).bytes();
  if (must_be_identical && output != input) std::abort();
  auto reparsed = tessel::parser::Parser::from_bytes(output);
  // Edited output may be unreadable, so a failed re-parse is no error. This step looks for
  // crashes, hangs and sanitizer reports, and only a full pass raises the count.
  if (!reparsed.has_value()) return 0;
  reparsed->add_observer(Everything());
  if (reparsed->run_to_end().has_value()) ++stats.reparsed;
  return 0;
}
