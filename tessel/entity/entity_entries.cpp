#include "tessel/entity/entity_entries.h"

namespace tessel::entity {

EntryRead EntityEntryReader::next(EntityEntry& entry) {
  if (left_ == 0) return EntryRead::Done;
  --left_;
  index_ += static_cast<uint64_t>(reader_.read_ubit_var()) + 1;
  entry.index = index_;
  entry.command = static_cast<EntryCommand>(reader_.read_bits(2));
  entry.visibility_only = false;
  if (reader_.overflowed()) return EntryRead::Truncated;
  if (index_ >= kEntityIndexLimit) return EntryRead::IndexTooLarge;
  switch (entry.command) {
    case EntryCommand::Update:
      if (vis_bits_) entry.visibility_only = (reader_.read_bits(2) & 1u) != 0;
      break;
    case EntryCommand::Create:
      entry.class_id = static_cast<uint32_t>(reader_.read_bits(class_id_bits_));
      entry.serial = static_cast<uint32_t>(reader_.read_bits(kEntitySerialBits));
      (void)reader_.read_var_u32();  // the game's own reader reads past it as well
      break;
    case EntryCommand::Leave:
    case EntryCommand::Delete: break;
  }
  if (reader_.overflowed()) return EntryRead::Truncated;
  return EntryRead::Entry;
}

}  // namespace tessel::entity
