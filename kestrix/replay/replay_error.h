// Failure texts of the replay writer and readers: a fixed prefix naming the failed step and
// the cause's display text. The writer and the row reader carry a ReplayError (the exception
// type to raise and its message); the binary stream, which runs without the interpreter
// lock, carries the message text alone.
#pragma once

#include <string>
#include <string_view>

#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay {

// Which interpreter exception the module raises for a failure.
enum class ReplayErrorType : uint8_t {
  DemoParserException,  // "DemoParser.Exception"
  ValueError,
};

struct ReplayError {
  ReplayErrorType type = ReplayErrorType::DemoParserException;
  std::string message;
};

template <typename T>
using ReplayResult = parquet::Result<T, ReplayError>;
using ReplayStatus = parquet::Result<void, ReplayError>;

ReplayError static_text_error(std::string_view text);
ReplayError value_error(std::string_view text);

// Writer steps.
ReplayError replay_schema_error(std::string_view cause);
ReplayError replay_create_error(std::string_view cause);
ReplayError replay_writer_open_error(std::string_view cause);
ReplayError replay_row_group_open_error(std::string_view cause);
ReplayError replay_round_column_open_error(std::string_view cause);
ReplayError replay_round_column_write_error(std::string_view cause);
ReplayError replay_column_open_error(std::string_view column, std::string_view cause);
ReplayError replay_column_write_error(std::string_view column, std::string_view cause);
ReplayError replay_row_group_close_error(std::string_view cause);
ReplayError replay_close_error(std::string_view cause);
ReplayError replay_round_schema_error(std::string_view cause);

// Reader steps shared by the row reader and the binary stream.
ReplayError replay_open_error(std::string_view cause);
ReplayError replay_metadata_error(std::string_view cause);
ReplayError replay_row_group_range_error(uint64_t row_group, ReplayErrorType type);
ReplayError replay_row_iterator_error(std::string_view cause);
ReplayError replay_row_group_read_error(std::string_view cause);

// Binary stream texts.
std::string stream_row_iterator_text(std::string_view cause);
std::string stream_row_read_text(std::string_view cause);
std::string stream_metadata_invalid_text(std::string_view cause);
std::string stream_metadata_not_object_text();
std::string stream_metadata_serialize_text(std::string_view cause);

}  // namespace kestrix::replay
