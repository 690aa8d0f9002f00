// BaselineContainer: the raw instance baseline of each class and the cache of decoded
// baselines from which new entities of the class start.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tessel/entity/field/field_reader.h"
#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"

namespace tessel::entity {

class BaselineContainer {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

  // Raw baseline per class id: a field delta that, applied to an empty state, gives the
  // initial state of a new entity of the class.
  std::unordered_map<int32_t, Bytes> baselines;
  // Decoded baselines per class id, filled on the first creation of an entity of the class.
  std::unordered_map<int32_t, FieldState> states;

  // Stores `data` as the class's raw baseline and drops its decoded one, so entities created
  // afterwards start from the new bytes rather than a stale cache.
  void add_baseline(int32_t class_id, Bytes data);

  // The decoded baseline of a class: the cached one, else the raw bytes decoded with
  // `serializer` (an empty state without bytes) and cached. A malformed blob is an error
  // and nothing is cached.
  Result<const FieldState*> baseline_state(int32_t class_id, const Serializer& serializer, FieldReader& reader);
};

}  // namespace tessel::entity
