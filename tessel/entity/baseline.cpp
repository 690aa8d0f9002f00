/*
 * Decodes baselines lazily: storing raw bytes does no parsing, and the first request for a class's
 * state runs the field reader and keeps the result for later requests.
 */
#include "tessel/entity/baseline.h"

namespace tessel::entity {

void BaselineContainer::add_baseline(int32_t class_id, Bytes data) {
  baselines.insert_or_assign(class_id, std::move(data));
  states.erase(class_id);
}

Result<const FieldState*> BaselineContainer::baseline_state(int32_t class_id, const Serializer& serializer,
                                                            FieldReader& reader) {
  if (auto it = states.find(class_id); it != states.end()) return &it->second;
  // Decoding goes into a local state, so an early return from VANTORA_TRY leaves the cache
  // untouched.
  FieldState state;
  // A stored null pointer counts as having no bytes.
  if (auto raw = baselines.find(class_id); raw != baselines.end() && raw->second) {
    stream::SliceReader bits(*raw->second);
    VANTORA_TRY(reader.read_fields(bits, serializer, state));
  }
  auto [it, inserted] = states.emplace(class_id, std::move(state));
  // Elements of an unordered_map keep their address when others are added, so the pointer holds
  // until this class's entry is erased, which add_baseline does.
  return &it->second;
}

}  // namespace tessel::entity
