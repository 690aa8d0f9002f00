/*
 * Builds the message for each failed step by putting fixed text before the cause, and pairs it
 * with the exception type to raise. Most builders go through the same two helpers, which give the
 * default exception type; a few set the type themselves or return the bare text. Messages are
 * owned strings, so the views passed in need to live only for the call.
 */
#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

namespace {

// Adds no separator, so each prefix must carry its own trailing ": " or space.
std::string join(std::string_view prefix, std::string_view cause) {
  std::string out;
  out.reserve(prefix.size() + cause.size());
  out.append(prefix);
  out.append(cause);
  return out;
}

ReplayError exception(std::string message) { return {ReplayErrorType::DemoParserException, std::move(message)}; }

// "<head><column><middle><cause>"
ReplayError column_error(std::string_view head, std::string_view column, std::string_view middle,
                         std::string_view cause) {
  // The column name sits in the middle of the text: column "tick" with cause "disk full" gives
  // "open replay parquet column tick failed: disk full".
  std::string out = join(head, column);
  out.append(middle);
  out.append(cause);
  return exception(std::move(out));
}

}  // namespace

// The text becomes the whole message, with no step prefix.
ReplayError static_text_error(std::string_view text) { return exception(std::string(text)); }
ReplayError value_error(std::string_view text) { return {ReplayErrorType::ValueError, std::string(text)}; }

ReplayError replay_schema_error(std::string_view c) { return exception(join("build replay parquet schema failed: ", c)); }
ReplayError replay_create_error(std::string_view c) { return exception(join("create replay parquet failed: ", c)); }
ReplayError replay_writer_open_error(std::string_view c) {
  return exception(join("open replay parquet writer failed: ", c));
}
ReplayError replay_row_group_open_error(std::string_view c) { return exception(join("open replay row group failed: ", c)); }
ReplayError replay_round_column_open_error(std::string_view c) {
  return exception(join("open replay round column failed: ", c));
}
ReplayError replay_round_column_write_error(std::string_view c) {
  return exception(join("write replay round column failed: ", c));
}
ReplayError replay_column_open_error(std::string_view column, std::string_view c) {
  return column_error("open replay parquet column ", column, " failed: ", c);
}
ReplayError replay_column_write_error(std::string_view column, std::string_view c) {
  return column_error("write replay parquet column ", column, " failed: ", c);
}
ReplayError replay_row_group_close_error(std::string_view c) { return exception(join("close replay row group failed: ", c)); }
ReplayError replay_close_error(std::string_view c) { return exception(join("close replay parquet failed: ", c)); }
ReplayError replay_round_schema_error(std::string_view c) {
  return exception(join("build replay round schema failed: ", c));
}

ReplayError replay_open_error(std::string_view c) { return exception(join("open replay parquet failed: ", c)); }
ReplayError replay_metadata_error(std::string_view c) {
  return exception(join("read replay parquet metadata failed: ", c));
}
// The caller picks the exception type, and there is no cause to append: index 7 gives "row_group 7
// is out of range".
ReplayError replay_row_group_range_error(uint64_t row_group, ReplayErrorType type) {
  return {type, "row_group " + std::to_string(row_group) + " is out of range"};
}
// Takes its wording from the stream's text function, so the row reader and the binary stream
// report this failure identically.
ReplayError replay_row_iterator_error(std::string_view c) { return exception(stream_row_iterator_text(c)); }
ReplayError replay_row_group_read_error(std::string_view c) { return exception(join("read replay row group failed: ", c)); }

// From here on the functions return only the message, without an exception type.
std::string stream_row_iterator_text(std::string_view c) { return join("open replay row iterator failed: ", c); }
std::string stream_row_read_text(std::string_view c) { return join("read replay row failed: ", c); }
std::string stream_metadata_invalid_text(std::string_view c) { return join("invalid metadata JSON: ", c); }
std::string stream_metadata_not_object_text() { return "metadata JSON must be an object"; }
std::string stream_metadata_serialize_text(std::string_view c) {
  return join("serialize replay binary metadata failed: ", c);
}

}  // namespace kestrix::replay
