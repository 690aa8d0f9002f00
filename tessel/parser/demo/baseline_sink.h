// Lets string-table decoding store raw instance baselines in the entity model's container.
#pragma once

#include "tessel/entity/baseline.h"
#include "tessel/string_table/string_table.h"

namespace tessel::parser::demo {

class BaselineSinkAdapter final : public string_table::BaselineSink {
 public:
  explicit BaselineSinkAdapter(entity::BaselineContainer& baselines) : baselines_(baselines) {}
  void add_baseline(int32_t class_id, string_table::SharedBytes data) override {
    baselines_.add_baseline(class_id, std::move(data));
  }

 private:
  entity::BaselineContainer& baselines_;
};

}  // namespace tessel::parser::demo
