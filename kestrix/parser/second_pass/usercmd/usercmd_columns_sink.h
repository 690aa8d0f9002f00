// The listener that carries the user commands' scalar changes into the segment's sparse
// scalar columns, so that the per-tick rows read "usercmd_" scalars from their change streams
// like any other planned pawn prop.
#pragma once

#include <cstdint>

#include "kestrix/parser/second_pass/collectors/sparse_scalar.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_props.h"

namespace kestrix::second_pass {

class SparseColumnsSink final : public ScalarChangeSink {
 public:
  explicit SparseColumnsSink(SparseScalarColumns& store) : store_(store) {}
  // Ignores the props the store has no column for (the button states, the lists).
  void write_scalar(uint32_t entity_index, uint32_t prop_id, const Variant& value) override {
    store_.write(static_cast<int32_t>(entity_index), prop_id, value);
  }

 private:
  SparseScalarColumns& store_;
};

}  // namespace kestrix::second_pass
