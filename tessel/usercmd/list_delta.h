// Applies the list-delta elements of one delta user command to one of a player's lists
// (input-history entries or sub-tick moves). Edits go to pending copies of the entries and
// are committed at once, so a malformed delta leaves the list exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/proto/wire/proto_bytes.h"
#include "tessel/usercmd/list_delta_element.h"

namespace tessel::usercmd {

// Longest list a header may declare. The header's varint can name up to 2^61 entries;
// real input histories and sub-tick lists hold a few dozen at most. A larger declaration
// makes the delta malformed, so no list is ever resized to an untrusted length.
inline constexpr uint64_t kMaxListDeltaLength = 1024;

// Merges one entry payload (delta form) into an entry; false when the payload is malformed.
template <class Entry>
using EntryMerge = bool (*)(Entry& entry, std::span<const uint8_t> payload);

// One list entry a delta wrote, with its final value.
template <class Entry>
struct PendingEntry {
  uint32_t index;
  Entry entry;
};

// Reusable: keeps its pending buffer's capacity from command to command.
template <class Entry>
class ListDelta {
 public:
  // Applies `elements` in order to `list`:
  //   - empty elements are passed over;
  //   - a header sets the new length; a second header in the same command, a length above
  //     kMaxListDeltaLength, or one not above every index already edited is malformed;
  //   - each entry edits index i below the current length: two edits of one index merge,
  //     the second onto the first; an index that was in the list starts from a copy of
  //     that entry, one past the old end from an entry with every field absent.
  // On success the list is resized to the new length (new places hold empty entries) and
  // each edited entry is written to its index; pending() then lists them in first-edit
  // order. On failure the list is untouched and pending() is empty.
  bool apply(std::vector<Entry>& list, std::span<const proto::wire::ProtoBytes> elements, EntryMerge<Entry> merge);

  // The entries the last successful apply() wrote; valid until the next apply().
  std::span<const PendingEntry<Entry>> pending() const { return pending_; }
  // Whether the last successful apply() changed the list's length or wrote an entry.
  bool changed() const { return changed_; }

 private:
  PendingEntry<Entry>* find_pending(uint64_t index);
  bool apply_element(std::span<const uint8_t> bytes, size_t old_length, uint64_t& length, bool& header_seen,
                     const std::vector<Entry>& list, EntryMerge<Entry> merge);

  std::vector<PendingEntry<Entry>> pending_;
  bool changed_ = false;
};

}  // namespace tessel::usercmd

#include "tessel/usercmd/list_delta_inl.h"
