#include "tessel/entity/entity_entries.h"

namespace tessel::entity {

void EntityEntryReader::read_create(EntityEntry& entry) {
  entry.class_id = static_cast<uint32_t>(reader_.read_bits(class_id_bits_));
  entry.serial = static_cast<uint32_t>(reader_.read_bits(kEntitySerialBits));
  (void)reader_.read_var_u32();  // the game's own reader reads past it as well
}

}  // namespace tessel::entity
