// Test helper: columns given as one optional value per row, written through our writer's
// typed column writers into an in-memory file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/schema.h"
#include "kestrix/replay/parquet/writer_settings.h"

namespace kestrix::replay::parquet::testing {

using Value = std::variant<bool, int32_t, int64_t, float, double, std::string>;

struct TestColumn {
  Field field;
  std::vector<std::optional<Value>> values;  // one per row of the whole file
  std::vector<std::string> expected;         // what a reader should give per row (test-defined form)
};

// A checked field; a refused one aborts the test program (the tables are fixed).
Field test_field(std::string name, PhysicalType type, Annotation annotation = Annotation::None,
                 Repetition repetition = Repetition::Optional, FieldOptions options = {});

std::string half_bytes(uint16_t bits);

// Writes the columns as row groups of the given sizes (each chunk in two write calls), or
// with `batch_rows` above 0 side by side: batches of that many rows, each batch to every
// column before the next.
Result<std::vector<uint8_t>> write_file(const std::vector<TestColumn>& columns, const std::vector<size_t>& group_sizes,
                                        const WriterSettings& settings, size_t batch_rows = 0);

}  // namespace kestrix::replay::parquet::testing
