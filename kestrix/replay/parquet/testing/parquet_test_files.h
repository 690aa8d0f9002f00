// Test helpers: files written into memory with our writer, files assembled page by page from
// hand-made page bodies (for layouts our writer never makes), and rows read back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet::testing {

// One page of a hand-assembled chunk: its header (sizes are filled in) and stored body.
struct RawPage {
  PageHeader header;
  std::vector<uint8_t> body;
  int32_t uncompressed_size = -1;  // -1: the body's size
  int32_t compressed_size = -1;    // -1: the body's size
};

struct RawChunk {
  PhysicalType type = PhysicalType::Int32;
  std::vector<std::string> path;
  Codec codec = Codec::Uncompressed;
  int64_t num_values = 0;
  bool has_dictionary = false;  // the first page is the dictionary page
  std::vector<RawPage> pages;
};

struct RawRowGroup {
  int64_t num_rows = 0;
  std::vector<RawChunk> chunks;
};

// "PAR1", the pages of every chunk, the footer over `schema`, its length, "PAR1".
std::vector<uint8_t> assemble_file(const std::vector<SchemaElement>& schema, const std::vector<RawRowGroup>& groups);

// Page bodies.
std::vector<uint8_t> le32(uint32_t v);
std::vector<uint8_t> le64(uint64_t v);
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);
// Definition levels of a v1 page: 4-byte length, then the hybrid encoding (width from max level).
std::vector<uint8_t> v1_levels(const std::vector<uint32_t>& levels, int max_level);
std::vector<uint8_t> plain_byte_array(const std::vector<std::string>& values);
RawPage data_page_v1(int32_t num_values, Encoding encoding, std::vector<uint8_t> body);
RawPage dictionary_page(int32_t num_values, std::vector<uint8_t> body);

// The file with its footer replaced by `mutate`'s edit of it (the data part kept as is).
std::vector<uint8_t> with_footer(const std::vector<uint8_t>& file, void (*mutate)(FileMetaData&));

// Every row of one row group, each field rendered as "name=" + debug_string(value).
Result<std::vector<std::vector<std::string>>> read_rows(const std::vector<uint8_t>& file, size_t row_group);

}  // namespace kestrix::replay::parquet::testing
