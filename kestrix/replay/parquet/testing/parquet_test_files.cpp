/*
 * Builds Parquet files in memory byte by byte and reads rows back as text. Small helpers make page
 * bodies, data_page_v1 and dictionary_page wrap these in headers, and assemble_file lays the pages
 * out and records their offsets in a footer. with_footer takes a finished file and swaps in an
 * edited footer, while read_rows goes through the real FileReader. Counts and sizes given by the
 * caller are written without being compared with the bodies, so a file can be made to contradict
 * itself.
 */
#include "kestrix/replay/parquet/testing/parquet_test_files.h"

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/rle_hybrid.h"
#include "tessel/stream/reader/byte_source.h"

namespace kestrix::replay::parquet::testing {

// Shifts make the result independent of the host's byte order: 0x01020304 becomes 04 03 02 01.
std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> le64(uint64_t v) {
  std::vector<uint8_t> out = le32(static_cast<uint32_t>(v));
  std::vector<uint8_t> hi = le32(static_cast<uint32_t>(v >> 32));
  out.insert(out.end(), hi.begin(), hi.end());
  return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bit width comes from max_level, not from the largest level present, because a reader derives
// it from the schema. The length in front counts the encoded bytes without its own four.
std::vector<uint8_t> v1_levels(const std::vector<uint32_t>& levels, int max_level) {
  std::vector<uint8_t> encoded;
  rle_hybrid_encode(levels, bit_width_for(static_cast<uint64_t>(max_level)), encoded);
  return concat({le32(static_cast<uint32_t>(encoded.size())), encoded});
}

// Each value is its length followed by its bytes, so "ab" gives 02 00 00 00 61 62 and an empty
// string gives four zero bytes.
std::vector<uint8_t> plain_byte_array(const std::vector<std::string>& values) {
  std::vector<uint8_t> out;
  for (const std::string& v : values) {
    const std::vector<uint8_t> n = le32(static_cast<uint32_t>(v.size()));
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// num_values goes into the header as given and, as Parquet defines it, includes nulls. The two Rle
// entries are the level encodings, matching what v1_levels writes.
RawPage data_page_v1(int32_t num_values, Encoding encoding, std::vector<uint8_t> body) {
  RawPage page;
  page.header.type = PageType::DataPage;
  page.header.data_page = DataPageHeader{num_values, encoding, Encoding::Rle, Encoding::Rle};
  page.body = std::move(body);
  return page;
}

RawPage dictionary_page(int32_t num_values, std::vector<uint8_t> body) {
  RawPage page;
  page.header.type = PageType::DictionaryPage;
  page.header.dictionary_page = DictionaryPageHeader{num_values, Encoding::Plain};
  page.body = std::move(body);
  return page;
}

std::vector<uint8_t> assemble_file(const std::vector<SchemaElement>& schema, const std::vector<RawRowGroup>& groups) {
  std::vector<uint8_t> file = {'P', 'A', 'R', '1'};
  FileMetaData meta;
  meta.schema = schema;
  for (const RawRowGroup& g : groups) {
    RowGroup group;
    group.num_rows = g.num_rows;
    meta.num_rows += g.num_rows;
    for (const RawChunk& c : g.chunks) {
      ColumnMetaData m;
      m.type = c.type;
      m.path_in_schema = c.path;
      m.codec = c.codec;
      m.num_values = c.num_values;
      m.encodings = {Encoding::Plain, Encoding::Rle};
      // Offsets count from the start of the file, so the magic is included and the first chunk
      // starts at 4.
      const auto start = static_cast<int64_t>(file.size());
      for (size_t i = 0; i < c.pages.size(); ++i) {
        if (i == 0 && c.has_dictionary) m.dictionary_page_offset = static_cast<int64_t>(file.size());
        // The first data page has index 1 behind a dictionary page and index 0 otherwise.
        if (i == (c.has_dictionary ? 1u : 0u)) m.data_page_offset = static_cast<int64_t>(file.size());
        PageHeader h = c.pages[i].header;
        // Only a negative size means "use the body's"; zero or more is written as it stands, even
        // if the body differs.
        h.compressed_page_size = c.pages[i].compressed_size >= 0 ? c.pages[i].compressed_size
                                                                 : static_cast<int32_t>(c.pages[i].body.size());
        h.uncompressed_page_size = c.pages[i].uncompressed_size >= 0 ? c.pages[i].uncompressed_size
                                                                     : static_cast<int32_t>(c.pages[i].body.size());
        encode_page_header(h, file);
        file.insert(file.end(), c.pages[i].body.begin(), c.pages[i].body.end());
      }
      // A chunk without data pages never meets the test in the loop, so its data offset is set to
      // the end of the chunk.
      if (c.pages.size() <= (c.has_dictionary ? 1u : 0u)) m.data_page_offset = static_cast<int64_t>(file.size());
      // start was taken before the first page header, so the total covers headers as well as
      // bodies.
      m.total_compressed_size = static_cast<int64_t>(file.size()) - start;
      m.total_uncompressed_size = m.total_compressed_size;
      ColumnChunk chunk;
      chunk.file_offset = start;
      chunk.meta_data = m;
      group.columns.push_back(chunk);
    }
    meta.row_groups.push_back(group);
  }
  std::vector<uint8_t> footer;
  encode_file_metadata(meta, footer);
  file.insert(file.end(), footer.begin(), footer.end());
  const std::vector<uint8_t> n = le32(static_cast<uint32_t>(footer.size()));
  file.insert(file.end(), n.begin(), n.end());
  file.insert(file.end(), {'P', 'A', 'R', '1'});
  return file;
}

// The file must be well formed at its end, since the length is read from it unchecked. A footer
// that does not decode gives an empty vector.
std::vector<uint8_t> with_footer(const std::vector<uint8_t>& file, void (*mutate)(FileMetaData&)) {
  uint32_t length = 0;
  // The last eight bytes are the length, low byte first, and the magic. In a 100-byte file with a
  // footer of 30, the length is at 92 and the footer starts at 100 - 8 - 30 = 62.
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(file[file.size() - 8 + i]) << (8 * i);
  const size_t footer_at = file.size() - 8 - length;
  Result<FileMetaData> meta = decode_file_metadata(std::span<const uint8_t>(file).subspan(footer_at, length));
  if (!meta) return {};
  mutate(*meta);
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(footer_at));
  std::vector<uint8_t> footer;
  encode_file_metadata(*meta, footer);
  out.insert(out.end(), footer.begin(), footer.end());
  // The edited footer may be longer or shorter, so its length is taken anew. Page offsets stay
  // right because the data before it does not move.
  const std::vector<uint8_t> n = le32(static_cast<uint32_t>(footer.size()));
  out.insert(out.end(), n.begin(), n.end());
  out.insert(out.end(), {'P', 'A', 'R', '1'});
  return out;
}

// The texts are copies, so they outlive the source and reader, which are local. An error on a
// later row discards the rows already gathered.
Result<std::vector<std::vector<std::string>>> read_rows(const std::vector<uint8_t>& file, size_t row_group) {
  tessel::stream::MemorySource source(file);
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<FileReader> reader, FileReader::open(source));
  VANTORA_ASSIGN_OR_RETURN(RowGroupReader group, reader->row_group(row_group));
  VANTORA_ASSIGN_OR_RETURN(RowIterator rows, group.rows());
  std::vector<std::vector<std::string>> out;
  while (true) {
    VANTORA_ASSIGN_OR_RETURN(bool more, rows.next());
    if (!more) break;
    std::vector<std::string>& row = out.emplace_back();
    for (const RowField& f : rows.row()) row.push_back(std::string(f.name) + "=" + debug_string(f.value));
  }
  return out;
}

}  // namespace kestrix::replay::parquet::testing
