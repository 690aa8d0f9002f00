/*
 * Turns batches of column values into data pages held in memory, then writes them to the output as
 * one chunk. A batch is first checked and counted, its values are then appended either as
 * dictionary indices or as PLAIN bytes, and finally every page that has become full is cut from
 * the front of these open buffers. Open rows, open bytes and value end offsets are all relative to
 * the last cut, so they must shrink together. Finished pages wait in memory until closing, because
 * the dictionary page has to precede them and can grow until then.
 */
#include "kestrix/replay/parquet/column_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrix/replay/parquet/codec.h"
#include "kestrix/replay/parquet/rle_hybrid.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace kestrix::replay::parquet {

namespace {

// A configured level of 0 stands for the codec's default: 6 for gzip, 3 for any other codec.
int level_for(Codec codec, int level) {
  if (level != 0) return level;
  return codec == Codec::Gzip ? 6 : 3;
}

// Lowest byte first: 259 (0x103) becomes 03 01 00 00.
void append_u32_le(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

static_assert(std::endian::native == std::endian::little, "PLAIN values are written as the host stores them");

// The view points at the caller's variable, so it may not outlive it. The write loops pass it
// straight to add_value(), which copies the bytes before the loop variable changes.
template <typename V>
std::string_view raw_bytes(const V& v) {
  return {reinterpret_cast<const char*>(&v), sizeof v};  // little-endian host, as the format stores
}

}  // namespace

// The offset advances only after the sink has accepted all the bytes. The page and chunk offsets
// in the metadata are taken from it.
Status FileOutput::write(std::span<const uint8_t> bytes) {
  if (tessel::Status s = sink->write_all(bytes); !s) return error(s.error().display());
  offset += bytes.size();
  return ok();
}

// Keeps pointers to the field and the settings, so both must outlive the writer. Booleans never
// use a dictionary.
ColumnWriter::ColumnWriter(const Field& field, const WriterSettings& settings)
    : field_(&field),
      settings_(&settings),
      optional_(field.repetition == Repetition::Optional),
      use_dictionary_(settings.dictionary_enabled && field.type != PhysicalType::Boolean) {}

// Every check comes before any member changes, so a refused batch leaves the writer as it was. On
// success the rows are already counted, and the caller must add exactly `values` values before
// pages are finished.
Status ColumnWriter::check_batch(PhysicalType wanted, std::span<const int16_t> levels, size_t values) {
  const std::string where = "column " + field_->name + ": ";
  if (wanted != field_->type) {
    return error(where + "values of type " + physical_type_name(wanted) + " for a column of type " +
                 physical_type_name(field_->type));
  }
  if (!optional_) {
    if (!levels.empty()) return error(where + "definition levels given for a required column");
    rows_ += values;
    open_rows_ += values;
    return ok();
  }
  // Levels are 0 or 1, so their sum is the number of present rows: {1, 0, 1} needs exactly two
  // values. A mismatch would make the page loop pair rows with the wrong values.
  size_t present = 0;
  for (int16_t l : levels) {
    if (l != 0 && l != 1) return error(where + "definition level " + std::to_string(l) + " outside 0 to 1");
    present += static_cast<size_t>(l);
  }
  if (present != values) {
    return error(where + std::to_string(values) + " values for " + std::to_string(present) + " present rows");
  }
  levels_.insert(levels_.end(), levels.begin(), levels.end());
  rows_ += levels.size();
  open_rows_ += levels.size();
  return ok();
}

// Appends one value to the open rows, in the form currently in use, and adds its estimated page
// size to open_bytes_.
void ColumnWriter::add_value(std::string_view raw) {
  const bool byte_array = field_->type == PhysicalType::ByteArray;
  if (!use_dictionary_) {
    const size_t before = plain_.size();
    // Only variable-length values carry a length prefix; the width of the others follows from the
    // column.
    if (byte_array) append_u32_le(plain_, static_cast<uint32_t>(raw.size()));
    plain_.insert(plain_.end(), raw.begin(), raw.end());
    plain_ends_.push_back(plain_.size());
    open_bytes_ += plain_.size() - before;
    return;
  }
  indices_.push_back(dictionary_index(raw));
  // An index is counted in whole bytes at the present width, at least one: 9 bits count as (9 + 7)
  // / 8 = 2. The estimate made for earlier values is not revised when the width grows.
  open_bytes_ += std::max<size_t>((bit_width_for(dictionary_ends_.size() - 1) + 7) / 8, 1);
  // Tested after the value is indexed, so the dictionary can pass its limit by one entry. The
  // fallback then converts this value along with the rest of the open ones.
  if (dictionary_plain_.size() > settings_->dictionary_page_size_limit) fall_back_to_plain();
}

namespace {
// Marks a free slot by its value, not its key, so that a key of 0 can be stored like any other.
constexpr uint32_t kEmpty = UINT32_MAX;
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
}  // namespace

uint32_t ColumnWriter::NumericIndex::find_or_insert(uint64_t key, uint32_t next, bool& inserted) {
  // Keeps the table at most half full, which guarantees that the probe below meets a free slot and
  // ends. It also allocates the table on first use, before shift_, which is 64 until then, is used
  // in a shift.
  if ((size_ + 1) * 2 > values_.size()) grow();
  const size_t mask = values_.size() - 1;
  // The product's top bits choose the first slot: with 1024 slots the shift is 54, leaving 10
  // bits. Collisions move to the next slot and wrap around through the mask.
  for (size_t slot = static_cast<size_t>((key * kGolden) >> shift_);; slot = (slot + 1) & mask) {
    if (values_[slot] == kEmpty) {
      keys_[slot] = key;
      values_[slot] = next;
      ++size_;
      inserted = true;
      return next;
    }
    if (keys_[slot] == key) {
      inserted = false;
      return values_[slot];
    }
  }
}

void ColumnWriter::NumericIndex::grow() {
  std::vector<uint64_t> keys = std::move(keys_);
  std::vector<uint32_t> values = std::move(values_);
  // The capacity must stay a power of two, as both the mask and the shift depend on it.
  const size_t capacity = values.empty() ? 1024 : values.size() * 2;
  keys_.assign(capacity, 0);
  values_.assign(capacity, kEmpty);
  shift_ = 64 - std::countr_zero(capacity);
  // Reinserting counts the entries again from zero. The doubled table has room for them all, so
  // these calls cannot trigger another grow().
  size_ = 0;
  bool inserted;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] != kEmpty) find_or_insert(keys[i], values[i], inserted);
  }
}

void ColumnWriter::NumericIndex::clear() {
  keys_.clear();
  values_.clear();
  size_ = 0;
  shift_ = 64;
}

// Returns the value's index, adding it to the dictionary when new. A new entry's index is the
// number of entries before it, which is also its position in dictionary_ends_.
uint32_t ColumnWriter::dictionary_index(std::string_view raw) {
  const auto next = static_cast<uint32_t>(dictionary_ends_.size());
  bool inserted;
  uint32_t index;
  if (raw.size() <= 8 && field_->type != PhysicalType::ByteArray && field_->type != PhysicalType::FixedLenByteArray) {
    // Shorter values leave the upper bytes zero. Floating-point values are compared by bits, so
    // 0.0 and -0.0 become two entries and both come back exactly.
    uint64_t bits = 0;
    std::memcpy(&bits, raw.data(), raw.size());
    index = numeric_index_.find_or_insert(bits, next, inserted);
  } else {
    // Looks up by view; a string is built only for a new entry.
    auto it = dictionary_index_.find(raw);
    inserted = it == dictionary_index_.end();
    if (inserted) it = dictionary_index_.emplace(std::string(raw), next).first;
    index = it->second;
  }
  if (inserted) {
    if (field_->type == PhysicalType::ByteArray) append_u32_le(dictionary_plain_, static_cast<uint32_t>(raw.size()));
    dictionary_plain_.insert(dictionary_plain_.end(), raw.begin(), raw.end());
    dictionary_ends_.push_back(dictionary_plain_.size());
  }
  return index;
}

// An entry runs from the previous entry's end to its own: with ends {4, 9}, entry 1 is the 5 bytes
// from offset 4.
std::string_view ColumnWriter::dictionary_entry(uint32_t index) const {
  const uint64_t begin = index == 0 ? 0 : dictionary_ends_[index - 1];
  return {reinterpret_cast<const char*>(dictionary_plain_.data()) + begin,
          static_cast<size_t>(dictionary_ends_[index] - begin)};
}

void ColumnWriter::fall_back_to_plain() {
  // The entries already hold their PLAIN form (length prefix included); copy the open page's
  // values in row order.
  for (uint32_t index : indices_) {
    const std::string_view entry = dictionary_entry(index);
    plain_.insert(plain_.end(), entry.begin(), entry.end());
    plain_ends_.push_back(plain_.size());
  }
  // Replaces the estimate based on index widths with the real PLAIN size. plain_ held nothing
  // before the copy, since it stays empty while the dictionary is in use.
  open_bytes_ = plain_.size();
  // Lasts for the rest of the chunk; reset() restores the initial choice for the next one.
  use_dictionary_ = false;
  dictionary_index_.clear();
  numeric_index_.clear();
  indices_.clear();
  if (!dictionary_pages_) {  // no finished page needs the dictionary
    dictionary_plain_.clear();
    dictionary_ends_.clear();
  }
}

Status ColumnWriter::write_booleans(std::span<const int16_t> levels, std::span<const uint8_t> values) {
  VANTORA_TRY(check_batch(PhysicalType::Boolean, levels, values.size()));
  for (uint8_t v : values) {
    // Kept as one byte per value, so that end offsets work as for the other types; encode_values()
    // packs them into bits.
    plain_.push_back(v != 0 ? 1 : 0);
    plain_ends_.push_back(plain_.size());
  }
  open_bytes_ += values.size();
  return finish_pages(false);
}

Status ColumnWriter::write_int32(std::span<const int16_t> levels, std::span<const int32_t> values) {
  VANTORA_TRY(check_batch(PhysicalType::Int32, levels, values.size()));
  for (int32_t v : values) add_value(raw_bytes(v));
  return finish_pages(false);
}

Status ColumnWriter::write_int64(std::span<const int16_t> levels, std::span<const int64_t> values) {
  VANTORA_TRY(check_batch(PhysicalType::Int64, levels, values.size()));
  for (int64_t v : values) add_value(raw_bytes(v));
  return finish_pages(false);
}

Status ColumnWriter::write_floats(std::span<const int16_t> levels, std::span<const float> values) {
  VANTORA_TRY(check_batch(PhysicalType::Float, levels, values.size()));
  for (float v : values) add_value(raw_bytes(v));
  return finish_pages(false);
}

Status ColumnWriter::write_doubles(std::span<const int16_t> levels, std::span<const double> values) {
  VANTORA_TRY(check_batch(PhysicalType::Double, levels, values.size()));
  for (double v : values) add_value(raw_bytes(v));
  return finish_pages(false);
}

Status ColumnWriter::write_byte_arrays(std::span<const int16_t> levels, std::span<const std::string_view> values) {
  // Lengths are checked before check_batch(), which already counts the rows: an error after it
  // would leave rows without values.
  for (std::string_view v : values) {
    if (v.size() > UINT32_MAX) return error("column " + field_->name + ": value longer than 4 GiB");
  }
  VANTORA_TRY(check_batch(PhysicalType::ByteArray, levels, values.size()));
  for (std::string_view v : values) add_value(v);
  return finish_pages(false);
}

Status ColumnWriter::write_fixed_len_byte_arrays(std::span<const int16_t> levels,
                                                 std::span<const std::string_view> values) {
  // These values are stored without a length, so one of the wrong size would shift all that follow
  // it.
  for (std::string_view v : values) {
    if (v.size() != static_cast<size_t>(field_->type_length)) {
      return error("column " + field_->name + ": value of " + std::to_string(v.size()) + " bytes for a length of " +
                   std::to_string(field_->type_length));
    }
  }
  VANTORA_TRY(check_batch(PhysicalType::FixedLenByteArray, levels, values.size()));
  for (std::string_view v : values) add_value(v);
  return finish_pages(false);
}

// Appends the open values [begin, end) to the page body, as indices or in PLAIN form.
void ColumnWriter::encode_values(size_t begin, size_t end, std::vector<uint8_t>& body) {
  if (use_dictionary_) {
    // The width comes from the dictionary's size at this moment. It is stored as the first byte of
    // the page's values, so later pages can use a wider one as the dictionary grows.
    const int width = bit_width_for(dictionary_ends_.size() - 1);
    body.push_back(static_cast<uint8_t>(width));
    rle_hybrid_encode(std::span<const uint32_t>(indices_).subspan(begin, end - begin), width, body);
    return;
  }
  const uint64_t from = begin == 0 ? 0 : plain_ends_[begin - 1];
  const uint64_t to = end == 0 ? 0 : plain_ends_[end - 1];
  if (field_->type == PhysicalType::Boolean) {
    tessel::stream::BitstreamWriter bits(body);
    for (uint64_t i = from; i < to; ++i) bits.write_bit(plain_[i] != 0);
    bits.finish();
    return;
  }
  body.insert(body.end(), plain_.begin() + static_cast<std::ptrdiff_t>(from),
              plain_.begin() + static_cast<std::ptrdiff_t>(to));
}

Status ColumnWriter::encode_page(PageHeader& header, std::vector<uint8_t>& body, std::vector<uint8_t>& to,
                                 ColumnMetaData& meta) {
  // The limit also keeps the body size within the header's 32-bit field.
  if (body.size() > kMaxPageSize) return error("column " + field_->name + ": page larger than 256 MiB");
  // Compression comes before the header is encoded, because the header states both sizes.
  VANTORA_TRY(compress(settings_->codec, level_for(settings_->codec, settings_->compression_level), body,
                       compressed_));
  header.uncompressed_page_size = static_cast<int32_t>(body.size());
  header.compressed_page_size = static_cast<int32_t>(compressed_.size());
  header_bytes_.clear();
  encode_page_header(header, header_bytes_);
  to.insert(to.end(), header_bytes_.begin(), header_bytes_.end());
  to.insert(to.end(), compressed_.begin(), compressed_.end());
  // Header bytes count in both totals: a 20-byte header with a 1000-byte body compressed to 400
  // adds 1020 and 420.
  meta.total_uncompressed_size += static_cast<int64_t>(header_bytes_.size() + body.size());
  meta.total_compressed_size += static_cast<int64_t>(header_bytes_.size() + compressed_.size());
  return ok();
}

// One data page of the open rows [row, row_end) holding the values [value, value_end); a page
// without values is PLAIN (no dictionary page is needed for it).
Status ColumnWriter::finish_page(size_t rows, size_t values) {
  body_.clear();
  if (optional_) {
    // Reserves four bytes for the length of the encoded levels, which is known only after encoding
    // and is then copied over them.
    append_u32_le(body_, 0);
    rle_hybrid_encode(std::span<const uint32_t>(levels_).subspan(page_row_, rows), 1, body_);
    const auto length = static_cast<uint32_t>(body_.size() - 4);
    std::memcpy(body_.data(), &length, 4);
  }
  const bool dictionary = use_dictionary_ && values > 0;
  if (values > 0) encode_values(page_value_, page_value_ + values, body_);
  PageHeader header;
  header.type = PageType::DataPage;
  header.data_page = DataPageHeader{static_cast<int32_t>(rows), dictionary ? Encoding::RleDictionary : Encoding::Plain,
                                    Encoding::Rle, Encoding::Rle};
  VANTORA_TRY(encode_page(header, body_, pages_, pages_meta_));
  // Once set, a later fallback keeps the dictionary entries, and write_chunk() writes them out for
  // these pages.
  dictionary_pages_ = dictionary_pages_ || dictionary;
  pages_finished_ = true;
  page_row_ += rows;
  page_value_ += values;
  return ok();
}

// Called after every batch with `all` false, when a partly filled last page stays open, and once
// on closing with `all` true. With a row limit of 100, 250 open rows give two pages and leave 50
// rows open.
Status ColumnWriter::finish_pages(bool all) {
  const size_t row_limit = std::max<size_t>(settings_->data_page_row_limit, 1);
  const size_t byte_limit = std::max<size_t>(settings_->data_page_size, 1);
  if (!all && open_rows_ < row_limit && open_bytes_ < byte_limit) return ok();
  // A chunk whose first page holds more distinct values than repeats (positions, angles) is
  // written PLAIN: its dictionary would only add a copy of the values.
  if (use_dictionary_ && !pages_finished_ && dictionary_ends_.size() * 2 > indices_.size()) fall_back_to_plain();
  const size_t index_bytes = use_dictionary_ ? (bit_width_for(dictionary_ends_.size() - 1) + 7) / 8 : 0;
  page_row_ = 0;
  page_value_ = 0;
  size_t finished_bytes = 0;
  // The second condition makes a chunk without rows still get one empty page.
  while (page_row_ < open_rows_ || (all && !pages_finished_)) {
    size_t row_end = page_row_;
    size_t value_end = page_value_;
    size_t bytes = 0;
    // Stops once a limit is reached, so the last value may overshoot the byte limit: with a limit
    // of 10, values of 4 bytes give 4, 8, 12 and three values. Nulls count as rows but add no
    // bytes.
    while (row_end < open_rows_ && row_end - page_row_ < row_limit && bytes < byte_limit) {
      if (!optional_ || levels_[row_end] == 1) {
        bytes += use_dictionary_ ? std::max<size_t>(index_bytes, 1)
                                 : plain_ends_[value_end] - (value_end == 0 ? 0 : plain_ends_[value_end - 1]);
        ++value_end;
      }
      ++row_end;
    }
    const bool full = row_end - page_row_ == row_limit || bytes >= byte_limit;
    if (!all && !full) break;
    finished_bytes += bytes;
    VANTORA_TRY(finish_page(row_end - page_row_, value_end - page_value_));
  }
  // Drop what the finished pages hold.
  if (optional_) levels_.erase(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(page_row_));
  if (use_dictionary_) {
    indices_.erase(indices_.begin(), indices_.begin() + static_cast<std::ptrdiff_t>(page_value_));
  } else if (page_value_ > 0) {
    // Rebases the remaining ends to the shortened buffer: ends {4, 8, 12, 16} with three values
    // finished become {4}.
    const uint64_t from = plain_ends_[page_value_ - 1];
    plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(from));
    plain_ends_.erase(plain_ends_.begin(), plain_ends_.begin() + static_cast<std::ptrdiff_t>(page_value_));
    for (uint64_t& end : plain_ends_) end -= from;
  }
  open_rows_ -= page_row_;
  // Finished indices are counted at the final width, which can exceed what was added when the
  // dictionary was smaller. Without the clamp the unsigned difference would wrap to a huge size.
  open_bytes_ = finished_bytes > open_bytes_ ? 0 : open_bytes_ - finished_bytes;
  page_row_ = 0;
  page_value_ = 0;
  return ok();
}

Status ColumnWriter::close() {
  if (out_ == nullptr) return error("column " + field_->name + " is not open");
  Result<ColumnChunk> chunk = write_chunk(*out_);
  // Clears the buffers on failure too, so the next chunk starts empty either way.
  reset();
  std::vector<ColumnChunk>* chunks = chunks_;
  out_ = nullptr;
  chunks_ = nullptr;
  // A failed chunk is not handed on, so closing its row group fails as well.
  if (!chunk) return std::move(chunk).error();
  chunks->push_back(std::move(chunk).value());
  return ok();
}

// Finishes the remaining rows first, since that can still extend the need for a dictionary page or
// drop the dictionary.
Result<ColumnChunk> ColumnWriter::write_chunk(FileOutput& out) {
  VANTORA_TRY(finish_pages(true));
  ColumnMetaData meta;
  meta.type = field_->type;
  meta.path_in_schema = {field_->name};
  meta.codec = settings_->codec;
  // Counts rows, nulls included, not just the stored values.
  meta.num_values = static_cast<int64_t>(rows_);
  const int64_t chunk_start = static_cast<int64_t>(out.offset);

  if (dictionary_pages_) {
    meta.dictionary_page_offset = chunk_start;
    PageHeader header;
    header.type = PageType::DictionaryPage;
    header.dictionary_page = DictionaryPageHeader{static_cast<int32_t>(dictionary_ends_.size()), Encoding::Plain};
    body_.assign(dictionary_plain_.begin(), dictionary_plain_.end());
    std::vector<uint8_t> page;
    VANTORA_TRY(encode_page(header, body_, page, meta));
    VANTORA_TRY(out.write(page));
  }
  // Read after the dictionary page is written, so that it points past it; without one it equals
  // the chunk's start.
  meta.data_page_offset = static_cast<int64_t>(out.offset);
  VANTORA_TRY(out.write(pages_));
  meta.total_uncompressed_size += pages_meta_.total_uncompressed_size;
  meta.total_compressed_size += pages_meta_.total_compressed_size;

  // PLAIN is listed in every case: the dictionary page itself uses it, as do data pages without a
  // dictionary.
  meta.encodings = {Encoding::Plain};
  if (optional_) meta.encodings.push_back(Encoding::Rle);
  if (dictionary_pages_) meta.encodings.push_back(Encoding::RleDictionary);

  ColumnChunk chunk;
  chunk.file_offset = chunk_start;
  chunk.meta_data = std::move(meta);
  return chunk;
}

void ColumnWriter::reset() {
  rows_ = 0;
  open_rows_ = 0;
  open_bytes_ = 0;
  pages_.clear();
  pages_meta_ = ColumnMetaData{};
  dictionary_pages_ = false;
  pages_finished_ = false;
  levels_.clear();
  plain_.clear();
  plain_ends_.clear();
  use_dictionary_ = settings_->dictionary_enabled && field_->type != PhysicalType::Boolean;
  dictionary_index_.clear();
  numeric_index_.clear();
  dictionary_plain_.clear();
  dictionary_ends_.clear();
  indices_.clear();
}

}  // namespace kestrix::replay::parquet
