#include "kestrix/replay/parquet/column_chunk_reader.h"

#include <cstring>

#include "kestrix/replay/parquet/codec.h"
#include "kestrix/replay/parquet/file_metadata.h"
#include "tessel/text/utf8.h"

namespace kestrix::replay::parquet {

namespace {

uint32_t load_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t load_u64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::string_view as_view(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// The value of an INT32 or INT64 entry as the leaf's kind.
FieldValue integer_value(const LeafColumn& leaf, uint64_t raw, bool wide) {
  const int64_t s = wide ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
  FieldValue v;
  v.bits = static_cast<uint64_t>(s);
  switch (leaf.kind) {
    case ValueKind::Int8: v.kind = FieldKind::Byte; break;
    case ValueKind::Int16: v.kind = FieldKind::Short; break;
    case ValueKind::Int32: v.kind = FieldKind::Int; break;
    case ValueKind::Int64: v.kind = FieldKind::Long; break;
    case ValueKind::UInt8: v.kind = FieldKind::UByte, v.bits = raw & 0xFFFFFFFFu; break;
    case ValueKind::UInt16: v.kind = FieldKind::UShort, v.bits = raw & 0xFFFFFFFFu; break;
    case ValueKind::UInt32: v.kind = FieldKind::UInt, v.bits = raw & 0xFFFFFFFFu; break;
    case ValueKind::UInt64: v.kind = FieldKind::ULong, v.bits = raw; break;
    case ValueKind::Date: v.kind = FieldKind::Date; break;
    case ValueKind::TimeMillis: v.kind = FieldKind::TimeMillis; break;
    case ValueKind::TimeMicros: v.kind = FieldKind::TimeMicros; break;
    case ValueKind::TimeNanos: v.kind = FieldKind::TimeNanos; break;
    case ValueKind::TimestampMillis: v.kind = FieldKind::TimestampMillis; break;
    case ValueKind::TimestampMicros: v.kind = FieldKind::TimestampMicros; break;
    case ValueKind::TimestampNanos: v.kind = FieldKind::TimestampNanos; break;
    case ValueKind::Decimal:
      v.kind = FieldKind::Decimal;
      v.scale = static_cast<int8_t>(leaf.scale);
      v.precision = static_cast<int8_t>(leaf.precision);
      break;
    default: v.kind = wide ? FieldKind::Long : FieldKind::Int; break;
  }
  return v;
}

}  // namespace

bool PlainDecoder::next(FieldValue& out) {
  const size_t left = data_.size() - pos_;
  const uint8_t* p = data_.data() + pos_;
  switch (leaf_->physical) {
    case PhysicalType::Boolean: {
      if (bit_ >= uint64_t{data_.size()} * 8) return error_ = "values end early", false;
      out = FieldValue::boolean((data_[bit_ >> 3] >> (bit_ & 7)) & 1);
      ++bit_;
      return true;
    }
    case PhysicalType::Int32:
      if (left < 4) return error_ = "values end early", false;
      out = integer_value(*leaf_, load_u32(p), false);
      pos_ += 4;
      return true;
    case PhysicalType::Int64:
      if (left < 8) return error_ = "values end early", false;
      out = integer_value(*leaf_, load_u64(p), true);
      pos_ += 8;
      return true;
    case PhysicalType::Float:
      if (left < 4) return error_ = "values end early", false;
      out = FieldValue{FieldKind::Float, 0, 0, load_u32(p), {}};
      pos_ += 4;
      return true;
    case PhysicalType::Double:
      if (left < 8) return error_ = "values end early", false;
      out = FieldValue{FieldKind::Double, 0, 0, load_u64(p), {}};
      pos_ += 8;
      return true;
    case PhysicalType::ByteArray: {
      if (left < 4) return error_ = "values end early", false;
      const uint32_t n = load_u32(p);
      if (n > left - 4) return error_ = "byte array longer than its page", false;
      const std::string_view bytes = as_view(p + 4, n);
      pos_ += 4 + size_t{n};
      if (leaf_->kind == ValueKind::Text) {
        if (!tessel::text::is_valid_utf8(bytes)) return error_ = "text is not valid UTF-8", false;
        out = FieldValue::text(bytes);
      } else if (leaf_->kind == ValueKind::Decimal) {
        if (n == 0) return error_ = "empty decimal", false;
        out = FieldValue{FieldKind::Decimal, static_cast<int8_t>(leaf_->scale), static_cast<int8_t>(leaf_->precision),
                         0, bytes};
      } else {
        out = FieldValue::bytes(bytes);
      }
      return true;
    }
    case PhysicalType::FixedLenByteArray: {
      const auto n = static_cast<size_t>(leaf_->type_length);
      if (left < n) return error_ = "values end early", false;
      const std::string_view bytes = as_view(p, n);
      pos_ += n;
      if (leaf_->kind == ValueKind::Float16) {
        out = FieldValue::half(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      } else if (leaf_->kind == ValueKind::Decimal) {
        out = FieldValue{FieldKind::Decimal, static_cast<int8_t>(leaf_->scale), static_cast<int8_t>(leaf_->precision),
                         0, bytes};
      } else {
        out = FieldValue::bytes(bytes);
      }
      return true;
    }
    case PhysicalType::Int96:
      break;
  }
  return error_ = "unsupported physical type", false;
}

ColumnChunkReader::ColumnChunkReader(const LeafColumn& leaf, Codec codec, std::vector<uint8_t> chunk,
                                     int64_t num_values)
    : leaf_(&leaf), codec_(codec), chunk_(std::move(chunk)), values_left_in_chunk_(num_values) {}

bool ColumnChunkReader::fail(const std::string& what) {
  if (error_.empty()) {
    std::string name;
    for (const std::string& part : leaf_->path) name += (name.empty() ? "" : ".") + part;
    error_ = "column " + name + ": " + what;
  }
  page_left_ = 0;
  pos_ = chunk_.size();
  return false;
}

bool ColumnChunkReader::page_bytes(std::span<const uint8_t> stored, size_t uncompressed_size,
                                   std::vector<uint8_t>& buffer, std::span<const uint8_t>& out) {
  if (codec_ == Codec::Uncompressed) {
    if (stored.size() != uncompressed_size) return fail("page sizes differ in an uncompressed chunk");
    out = stored;
    return true;
  }
  if (Status s = decompress(codec_, stored, uncompressed_size, buffer); !s) return fail(s.error().message);
  out = buffer;
  return true;
}

bool ColumnChunkReader::load_dictionary(const PageHeader& header, std::span<const uint8_t> body) {
  if (has_dictionary_) return fail("second dictionary page");
  const DictionaryPageHeader& d = *header.dictionary_page;
  if (d.encoding != Encoding::Plain && d.encoding != Encoding::PlainDictionary) {
    return fail(std::string("dictionary page encoding ") + encoding_name(d.encoding) + " is not supported");
  }
  std::span<const uint8_t> bytes;
  if (!page_bytes(body, static_cast<size_t>(header.uncompressed_page_size), dictionary_buffer_, bytes)) return false;
  // Every entry takes at least its fixed width, or the 4 bytes of a byte array's length
  // (booleans are never dictionary-coded), so a count beyond that is a lie: refuse it before
  // reserving.
  const uint64_t entry_size = leaf_->physical == PhysicalType::FixedLenByteArray ? static_cast<uint64_t>(leaf_->type_length)
                              : leaf_->physical == PhysicalType::Int64 || leaf_->physical == PhysicalType::Double ? 8
                                                                                                                 : 4;
  if (d.num_values < 0 || static_cast<uint64_t>(d.num_values) * entry_size > bytes.size()) {
    return fail("dictionary count " + std::to_string(d.num_values) + " beyond its page");
  }
  if (leaf_->physical == PhysicalType::Boolean) return fail("dictionary page for a boolean column");
  dictionary_.clear();
  dictionary_.reserve(static_cast<size_t>(d.num_values));
  PlainDecoder plain(*leaf_, bytes);
  for (int32_t i = 0; i < d.num_values; ++i) {
    FieldValue v;
    if (!plain.next(v)) return fail(std::string("dictionary page: ") + plain.error());
    dictionary_.push_back(v);
  }
  has_dictionary_ = true;
  return true;
}

bool ColumnChunkReader::start_values(int32_t encoding, std::span<const uint8_t> values) {
  switch (static_cast<Encoding>(encoding)) {
    case Encoding::Plain:
      mode_ = ValueMode::Plain;
      plain_ = PlainDecoder(*leaf_, values);
      return true;
    case Encoding::PlainDictionary:
    case Encoding::RleDictionary: {
      if (!has_dictionary_) return fail("dictionary-coded page without a dictionary page");
      mode_ = ValueMode::Dictionary;
      index_pos_ = index_count_ = 0;
      if (values.empty()) {
        indices_ = RleHybridDecoder({}, 0);  // a page of nulls only
        return true;
      }
      const int width = values[0];
      if (width > kMaxHybridBitWidth) return fail("dictionary index width " + std::to_string(width));
      indices_ = RleHybridDecoder(values.subspan(1), width);
      return true;
    }
    case Encoding::Rle: {
      if (leaf_->physical != PhysicalType::Boolean) return fail("RLE values in a non-boolean column");
      if (values.size() < 4) return fail("RLE boolean values without their length");
      const uint32_t n = load_u32(values.data());
      if (n > values.size() - 4) return fail("RLE boolean values longer than their page");
      mode_ = ValueMode::RleBoolean;
      index_pos_ = index_count_ = 0;
      indices_ = RleHybridDecoder(values.subspan(4, n), 1);
      return true;
    }
    default:
      return fail(std::string("encoding ") + encoding_name(static_cast<Encoding>(encoding)) + " is not supported");
  }
}

bool ColumnChunkReader::load_page() {
  while (pos_ < chunk_.size()) {
    size_t header_size = 0;
    Result<PageHeader> parsed = decode_page_header(std::span<const uint8_t>(chunk_).subspan(pos_), header_size);
    if (!parsed) return fail(parsed.error().message);
    const PageHeader& h = *parsed;
    const size_t body_at = pos_ + header_size;
    if (h.compressed_page_size < 0 || h.uncompressed_page_size < 0 ||
        static_cast<size_t>(h.compressed_page_size) > chunk_.size() - body_at) {
      return fail("page of " + std::to_string(h.compressed_page_size) + " bytes beyond its column chunk");
    }
    const auto body = std::span<const uint8_t>(chunk_).subspan(body_at, static_cast<size_t>(h.compressed_page_size));
    pos_ = body_at + body.size();
    const auto uncompressed = static_cast<size_t>(h.uncompressed_page_size);

    if (h.type == PageType::DictionaryPage) {
      if (!load_dictionary(h, body)) return false;
      continue;
    }
    if (h.type == PageType::IndexPage) continue;

    int32_t num_values = 0;
    int32_t encoding = 0;
    std::span<const uint8_t> levels, values;
    if (h.type == PageType::DataPage) {
      const DataPageHeader& d = *h.data_page;
      num_values = d.num_values;
      encoding = static_cast<int32_t>(d.encoding);
      std::span<const uint8_t> bytes;
      if (!page_bytes(body, uncompressed, page_buffer_, bytes)) return false;
      if (leaf_->max_definition_level > 0) {
        if (d.definition_level_encoding != Encoding::Rle) {
          return fail(std::string("definition level encoding ") + encoding_name(d.definition_level_encoding) +
                      " is not supported");
        }
        if (bytes.size() < 4) return fail("definition levels without their length");
        const uint32_t n = load_u32(bytes.data());
        if (n > bytes.size() - 4) return fail("definition levels longer than their page");
        levels = bytes.subspan(4, n);
        bytes = bytes.subspan(4 + size_t{n});
      }
      values = bytes;
    } else {
      const DataPageHeaderV2& d = *h.data_page_v2;
      num_values = d.num_values;
      encoding = static_cast<int32_t>(d.encoding);
      if (d.definition_levels_byte_length < 0 || d.repetition_levels_byte_length < 0 ||
          d.num_nulls < 0 || d.num_nulls > d.num_values) {
        return fail("page header with negative level lengths or null count");
      }
      const auto def_len = static_cast<size_t>(d.definition_levels_byte_length);
      const auto rep_len = static_cast<size_t>(d.repetition_levels_byte_length);
      if (def_len + rep_len > body.size() || def_len + rep_len > uncompressed) {
        return fail("levels longer than their page");
      }
      if (rep_len != 0) return fail("repetition levels in a flat column");
      levels = body.subspan(rep_len, def_len);
      const auto stored = body.subspan(rep_len + def_len);
      const size_t values_size = uncompressed - rep_len - def_len;
      if (d.is_compressed && codec_ != Codec::Uncompressed) {
        if (Status s = decompress(codec_, stored, values_size, page_buffer_); !s) return fail(s.error().message);
        values = page_buffer_;
      } else {
        if (stored.size() != values_size) return fail("page sizes differ for uncompressed values");
        values = stored;
      }
    }
    if (num_values < 0) return fail("negative value count in a page header");
    if (num_values == 0) continue;
    if (num_values > values_left_in_chunk_) return fail("pages hold more values than the chunk's metadata");
    values_left_in_chunk_ -= num_values;
    levels_ = RleHybridDecoder(levels, bit_width_for(static_cast<uint64_t>(leaf_->max_definition_level)));
    level_pos_ = level_count_ = 0;
    if (!start_values(encoding, values)) return false;
    page_left_ = static_cast<uint64_t>(num_values);
    return true;
  }
  return false;
}

bool ColumnChunkReader::next_level(uint32_t& level) {
  if (level_pos_ == level_count_) {
    level_count_ = levels_.decode(std::span<uint32_t>(level_batch_).first(
        static_cast<size_t>(std::min<uint64_t>(kBatch, page_left_))));
    level_pos_ = 0;
    if (level_count_ == 0) return fail(levels_.ok() ? "definition levels end early" : "malformed definition levels");
  }
  level = level_batch_[level_pos_++];
  return true;
}

bool ColumnChunkReader::next_index(uint32_t& index) {
  if (index_pos_ == index_count_) {
    index_count_ = indices_.decode(std::span<uint32_t>(index_batch_).first(
        static_cast<size_t>(std::min<uint64_t>(kBatch, page_left_))));
    index_pos_ = 0;
    if (index_count_ == 0) return fail(indices_.ok() ? "values end early" : "malformed RLE values");
  }
  index = index_batch_[index_pos_++];
  return true;
}

bool ColumnChunkReader::next(FieldValue& out) {
  if (page_left_ == 0 && !load_page()) return false;
  if (leaf_->max_definition_level > 0) {
    uint32_t level;
    if (!next_level(level)) return false;
    if (level > static_cast<uint32_t>(leaf_->max_definition_level)) return fail("definition level above the maximum");
    if (level < static_cast<uint32_t>(leaf_->max_definition_level)) {
      --page_left_;
      out = FieldValue::null();
      return true;
    }
  }
  switch (mode_) {
    case ValueMode::Plain:
      if (!plain_.next(out)) return fail(plain_.error());
      break;
    case ValueMode::Dictionary: {
      uint32_t index;
      if (!next_index(index)) return false;
      if (index >= dictionary_.size()) return fail("dictionary index beyond the dictionary");
      out = dictionary_[index];
      break;
    }
    case ValueMode::RleBoolean: {
      uint32_t bit;
      if (!next_index(bit)) return false;
      out = FieldValue::boolean(bit != 0);
      break;
    }
  }
  --page_left_;
  return true;
}

Status ColumnChunkReader::check_exhausted() {
  if (failed()) return parquet::error(error_);
  if (page_left_ == 0 && pos_ < chunk_.size()) load_page();  // trailing pages must be empty
  if (failed()) return parquet::error(error_);
  if (page_left_ != 0) fail("more entries than the row group's rows");
  if (failed()) return parquet::error(error_);
  return ok();
}

}  // namespace kestrix::replay::parquet
