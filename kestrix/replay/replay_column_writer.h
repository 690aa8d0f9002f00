// Writes the rows of one round from a parse column into the open column chunk: numbers and
// booleans as their Parquet type, texts as UTF-8, dictionary texts resolved, string lists as
// compact JSON arrays; a missing element is a null.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrix/replay/parquet/column_writer.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/parquet/schema.h"
#include "kestrix/replay/replay_column_source.h"

namespace kestrix::replay {

// Physical type and annotation of a writable kind; nothing for Other.
struct ReplayParquetType {
  parquet::PhysicalType physical;
  parquet::Annotation annotation;
};
std::optional<ReplayParquetType> replay_parquet_type(ReplayColumnKind kind);

// "unsupported replay parquet column type: " and the column's debug text.
std::string unsupported_column_text(const ReplayColumnSource& column);

// Appends the list as a JSON array of strings: no spaces, \" \\ \b \t \n \f \r escaped, other
// control characters as \u00xx, everything else copied.
void append_json_string_list(const ReplayColumnSource& column, size_t row, std::string& out);

// One batch: a definition level per index and a value per present row. Fails with the
// unsupported-kind text or the column writer's error text.
parquet::Status write_replay_column(parquet::ColumnWriter& writer, const ReplayColumnSource& column,
                                    std::span<const uint64_t> rows);

// `count` nulls in a column of any writable type (rows a piece of the parse has no data for).
parquet::Status write_replay_nulls(parquet::ColumnWriter& writer, size_t count);

}  // namespace kestrix::replay
