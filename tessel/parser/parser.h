// Parser: opens a demo (file or bytes in memory), checks its header and file info, and runs
// its frames through the decoding steps, keeping the Context and notifying observers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tessel/entity/field/field_reader.h"
#include "tessel/error.h"
#include "tessel/parser/context.h"
#include "tessel/parser/interests.h"
#include "tessel/parser/observer.h"
#include "tessel/parser/shared_cell.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/seekable_reader.h"

namespace tessel::proto {
struct CDemoSendTables;
struct CDemoClassInfo;
struct CDemoStringTables;
struct CDemoPacket;
struct CDemoFullPacket;
struct CSvcMsgServerInfo;
struct CSvcMsgCreateStringTable;
struct CSvcMsgUpdateStringTable;
struct CSvcMsgPacketEntities;
}  // namespace tessel::proto

namespace tessel::parser {

// Counters of the packet-entities decoding, kept to check that deltas decode exactly.
struct EntityDecodeStats {
  uint64_t messages = 0;                     // packet-entities messages decoded
  uint64_t entries = 0;                      // entries of those messages
  uint64_t messages_with_trailing_bits = 0;  // at least one whole byte left after the entries
  uint64_t max_trailing_bits = 0;
};

// How to read the bits of the wire that the recordings decide (kept in one place).
struct WireOptions {
  // Updates of a message with has_pvs_vis_bits carry two visibility bits first; bit 0 set
  // means the entity only changed visibility and no delta follows.
  bool read_pvs_vis_bits = true;
};

class Parser {
 public:
  // A file by path, or any seekable byte source. Checks the magic, reads the file info that
  // the header points to and positions the reader at byte 16.
  static Result<Parser> from_file(const std::string& path);
  static Result<Parser> from_reader(std::unique_ptr<stream::ByteSource> source);
  // A whole demo in memory; the bytes must outlive the parser. Under 16 bytes: WrongMagic.
  static Result<Parser> from_bytes(std::span<const uint8_t> demo);

  Parser(Parser&&) noexcept = default;
  Parser& operator=(Parser&&) noexcept = default;

  // Moves the observer into a shared cell, asks its interests once and returns the caller's
  // handle; read the results through it after the run.
  template <typename T>
  Shared<T> add_observer(T observer) {
    static_assert(std::is_base_of_v<Observer, T>, "observers implement tessel::parser::Observer");
    auto cell = std::make_shared<SharedCell<T>>(std::move(observer));
    Interests wanted;
    {
      auto ref = cell->borrow();
      wanted = ref->interests();
    }
    register_observer(cell, &cell->value_unchecked(), wanted);
    return cell;
  }

  // Reads every frame to the end: prologue up to the sync tick, then the tick loop with
  // tick-start and tick-end notifications. The first error ends the run.
  Status run_to_end();
  // Handles one frame: the decoding step of its command, then on_demo_command observers.
  Status on_demo_command(uint32_t command, std::span<const uint8_t> payload);

  // Decoding steps, callable one by one (the demo writer runs only those its rewriters need).
  Status dem_send_tables(const proto::CDemoSendTables& message);
  Status dem_class_info(const proto::CDemoClassInfo& message);
  Status dem_string_tables(const proto::CDemoStringTables& message);
  Status dem_packet(const proto::CDemoPacket& message);
  Status dem_full_packet(const proto::CDemoFullPacket& message);
  // Inner packet messages with state of their own.
  Status server_info(const proto::CSvcMsgServerInfo& message);
  Status create_string_table(const proto::CSvcMsgCreateStringTable& message);
  Status update_string_table(const proto::CSvcMsgUpdateStringTable& message);
  Status packet_entities(const proto::CSvcMsgPacketEntities& message);

  Context& context() { return context_; }
  const Context& context() const { return context_; }
  const proto::CDemoFileInfo& replay_info() const { return context_.replay_info; }
  stream::SeekableReader& reader() { return reader_; }
  entity::FieldReader& field_reader() { return *field_reader_; }
  Interests interests() const { return interests_; }
  bool prologue_completed() const { return prologue_completed_; }
  const EntityDecodeStats& entity_decode_stats() const { return entity_stats_; }
  WireOptions& wire_options() { return wire_; }

 private:
  struct RegisteredObserver {
    std::shared_ptr<CellBorrows> cell;  // keeps the observer alive; borrowed per call
    Observer* observer;
    Interests interests;
  };

  Parser(stream::SeekableReader reader, Context context);
  static Result<Parser> open(Result<stream::SeekableReader> reader);

  void register_observer(std::shared_ptr<CellBorrows> cell, Observer* observer, Interests interests);

  // Calls `call(observer)` on every observer with `bit`, in registration order, when the
  // union holds it. The first callback error ends the dispatch as ObserverError.
  template <typename F>
  Status notify(Interests bit, F&& call) {
    if (!interests_.contains(bit)) return ok();
    for (RegisteredObserver& r : observers_) {
      if (!r.interests.contains(bit)) continue;
      CallbackResult result;
      {
        ExclusiveBorrow borrow(*r.cell);
        result = call(*r.observer);
      }
      if (result) return ParserError(std::move(*result));
    }
    return ok();
  }

  Status dispatch_message(uint32_t type, std::span<const uint8_t> payload);
  Status handle_game_event_message(uint32_t type, std::span<const uint8_t> payload);
  Status handle_update_string_table(std::span<const uint8_t> payload);
  Status notify_string_table(size_t table_id);
  Status create_entity(uint32_t index, uint32_t class_id, uint32_t serial);

  stream::SeekableReader reader_;
  std::unique_ptr<entity::FieldReader> field_reader_;  // path slots reused by every delta
  std::vector<RegisteredObserver> observers_;
  Context context_;
  Interests interests_;
  bool prologue_completed_ = false;
  WireOptions wire_;
  EntityDecodeStats entity_stats_;
  std::vector<int32_t> decoded_indexes_;  // scratch of the string-table steps
  std::vector<uint8_t> message_scratch_;  // payload of an unaligned inner message
};

}  // namespace tessel::parser
