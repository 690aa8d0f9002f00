// The entries of a packet-entities message: per entry an index step (ubitvar + 1), a 2-bit
// command and, for a create, the class id, the serial and a var-u32 the game reads past. The
// entity's field delta follows an update or a create in the same bits; the callers (the demo
// library's parser and writer and the module's second pass) read it before the next entry.
#pragma once

#include <cstdint>

#include "tessel/stream/reader/slice_reader.h"

namespace tessel::entity {

// Entity indexes are the low 14 bits of a handle, so an entry names one below this.
inline constexpr uint32_t kEntityIndexLimit = 1u << 14;
inline constexpr uint32_t kEntitySerialBits = 17;

// Width of a create's class id for a count of classes: floor(log2(count)) + 1, 0 for none.
constexpr uint32_t class_id_bits(uint64_t count) {
  uint32_t bits = 0;
  while (bits < 64 && (uint64_t{1} << bits) <= count) ++bits;
  return bits;
}

// Bit 0 of the command: the entity leaves (it stays as it is: only with bit 1 is it deleted);
// bit 1 without bit 0: it is created (or re-created in place).
enum class EntryCommand : uint8_t { Update = 0, Leave = 1, Create = 2, Delete = 3 };

enum class EntryRead : uint8_t {
  Entry,        // `entry` holds the next entry
  Done,         // the message's count of entries has been read
  Truncated,    // the data ended inside an entry's header
  IndexTooLarge,  // the index reached kEntityIndexLimit (entry.index holds it)
};

struct EntityEntry {
  uint64_t index = 0;
  EntryCommand command = EntryCommand::Update;
  bool visibility_only = false;  // an update that carries only a visibility change, no delta
  uint32_t class_id = 0;         // for Create
  uint32_t serial = 0;           // for Create
};

class EntityEntryReader {
 public:
  // `class_id_bits`: the width of a create's class id; `vis_bits`: the message carries two
  // visibility bits before each update (bit 0 set: no delta follows).
  EntityEntryReader(stream::SliceReader& reader, int32_t count, uint32_t class_id_bits, bool vis_bits)
      : reader_(reader), left_(count > 0 ? count : 0), class_id_bits_(class_id_bits), vis_bits_(vis_bits) {}

  // Inline: it runs once per entry of every message, and a call would cost as much as the read.
  [[gnu::always_inline]] EntryRead next(EntityEntry& entry) {
    if (left_ == 0) return EntryRead::Done;
    --left_;
    index_ += static_cast<uint64_t>(reader_.read_ubit_var()) + 1;
    entry.index = index_;
    entry.command = static_cast<EntryCommand>(reader_.read_bits(2));
    entry.visibility_only = false;
    if (entry.command == EntryCommand::Update) [[likely]] {
      if (vis_bits_) entry.visibility_only = (reader_.read_bits(2) & 1u) != 0;
    } else if (entry.command == EntryCommand::Create) {
      read_create(entry);
    }
    if (reader_.overflowed()) [[unlikely]] return EntryRead::Truncated;
    if (index_ >= kEntityIndexLimit) [[unlikely]] return EntryRead::IndexTooLarge;
    return EntryRead::Entry;
  }

 private:
  void read_create(EntityEntry& entry);

  stream::SliceReader& reader_;
  int32_t left_;
  uint32_t class_id_bits_;
  bool vis_bits_;
  uint64_t index_ = static_cast<uint64_t>(-1);
};

}  // namespace tessel::entity
