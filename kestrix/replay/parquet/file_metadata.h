// The footer and page-header structures this library reads and writes, with their compact
// encodings. Fields the library has no use for are skipped on reading and never written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet {

enum class TimeUnit : uint8_t { Millis, Micros, Nanos };

// The newer "logical type" annotation (a union in the footer): which member is set, and the
// parameters of the members that have some.
struct LogicalType {
  enum class Kind : uint8_t {
    None = 0,
    String = 1,
    Map = 2,
    List = 3,
    Enum = 4,
    Decimal = 5,
    Date = 6,
    Time = 7,
    Timestamp = 8,
    Integer = 10,
    Unknown = 11,
    Json = 12,
    Bson = 13,
    Uuid = 14,
    Float16 = 15,
    Other = 255,  // a member this library does not know (variant, geometry, ...)
  };
  Kind kind = Kind::None;
  int32_t scale = 0;  // Decimal
  int32_t precision = 0;
  TimeUnit unit = TimeUnit::Millis;  // Time, Timestamp
  bool adjusted_to_utc = false;
  int8_t bit_width = 0;  // Integer
  bool is_signed = true;
};

struct SchemaElement {
  std::optional<PhysicalType> type;
  int32_t type_length = 0;
  std::optional<Repetition> repetition;
  std::string name;
  int32_t num_children = 0;
  std::optional<ConvertedType> converted_type;
  int32_t scale = 0;
  int32_t precision = 0;
  LogicalType logical_type;
};

struct ColumnMetaData {
  PhysicalType type = PhysicalType::Int32;
  std::vector<Encoding> encodings;
  std::vector<std::string> path_in_schema;
  Codec codec = Codec::Uncompressed;
  int64_t num_values = 0;
  int64_t total_uncompressed_size = 0;
  int64_t total_compressed_size = 0;
  int64_t data_page_offset = 0;
  std::optional<int64_t> dictionary_page_offset;
};

struct ColumnChunk {
  bool has_file_path = false;  // the chunk lives in another file (never supported)
  int64_t file_offset = 0;
  std::optional<ColumnMetaData> meta_data;
};

struct RowGroup {
  std::vector<ColumnChunk> columns;
  int64_t total_byte_size = 0;
  int64_t num_rows = 0;
  std::optional<int64_t> file_offset;
  std::optional<int64_t> total_compressed_size;
  std::optional<int16_t> ordinal;
};

struct FileMetaData {
  int32_t version = 1;
  std::vector<SchemaElement> schema;
  int64_t num_rows = 0;
  std::vector<RowGroup> row_groups;
  std::string created_by;
  bool encrypted = false;  // an encryption algorithm is declared (never supported)
};

struct DataPageHeader {
  int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
  Encoding definition_level_encoding = Encoding::Rle;
  Encoding repetition_level_encoding = Encoding::Rle;
};

struct DictionaryPageHeader {
  int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
};

struct DataPageHeaderV2 {
  int32_t num_values = 0;
  int32_t num_nulls = 0;
  int32_t num_rows = 0;
  Encoding encoding = Encoding::Plain;
  int32_t definition_levels_byte_length = 0;
  int32_t repetition_levels_byte_length = 0;
  bool is_compressed = true;
};

struct PageHeader {
  PageType type = PageType::DataPage;
  int32_t uncompressed_page_size = 0;
  int32_t compressed_page_size = 0;
  std::optional<DataPageHeader> data_page;
  std::optional<DictionaryPageHeader> dictionary_page;
  std::optional<DataPageHeaderV2> data_page_v2;
};

// Decodes a footer. Failures name what is wrong ("footer: ..."); nothing is allocated for a
// count that the bytes cannot hold.
Result<FileMetaData> decode_file_metadata(std::span<const uint8_t> bytes);
// Decodes the page header at the start of `bytes` and sets `header_size` to its length.
Result<PageHeader> decode_page_header(std::span<const uint8_t> bytes, size_t& header_size);

void encode_file_metadata(const FileMetaData& metadata, std::vector<uint8_t>& out);
void encode_page_header(const PageHeader& header, std::vector<uint8_t>& out);

}  // namespace kestrix::replay::parquet
