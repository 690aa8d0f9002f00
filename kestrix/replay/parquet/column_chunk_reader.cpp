/*
 * Decodes one flat column chunk, held in memory, into batches in which slot i belongs to entry i,
 * nulls included. read() loads a page only when the current one is used up; loading stores a
 * dictionary, splits levels from values and picks the value decoder, which then keeps its position
 * between batches. Batches point into the reader's own buffers, so they hold only until the next
 * read(). The first failure is kept and ends the chunk, but the entries before it are still handed
 * out. After the last wanted row, check_exhausted() reports a kept failure or surplus entries.
 */
#include "kestrix/replay/parquet/column_chunk_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kestrix/replay/parquet/codec.h"
#include "kestrix/replay/parquet/file_metadata.h"
#include "tessel/text/utf8.h"

namespace kestrix::replay::parquet {

namespace {

// The copy allows any alignment, as values may start at any byte of a page. Bytes are taken in the
// machine's order, which must be little-endian like the file's.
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

// Nothing is copied: the view is good only as long as the bytes at `p`.
std::string_view as_view(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// Shared flags for batches without a null, so that a batch has one flag per entry in either case
// and none need be written.
constexpr std::array<uint8_t, ColumnChunkReader::kMaxBatch> kAllDefined = [] {
  std::array<uint8_t, ColumnChunkReader::kMaxBatch> ones{};
  ones.fill(1);
  return ones;
}();

// The kind of an INT32 or INT64 leaf's values.
FieldKind integer_kind(const LeafColumn& leaf, bool wide) {
  switch (leaf.kind) {
    case ValueKind::Int8: return FieldKind::Byte;
    case ValueKind::Int16: return FieldKind::Short;
    case ValueKind::Int32: return FieldKind::Int;
    case ValueKind::Int64: return FieldKind::Long;
    case ValueKind::UInt8: return FieldKind::UByte;
    case ValueKind::UInt16: return FieldKind::UShort;
    case ValueKind::UInt32: return FieldKind::UInt;
    case ValueKind::UInt64: return FieldKind::ULong;
    case ValueKind::Date: return FieldKind::Date;
    case ValueKind::TimeMillis: return FieldKind::TimeMillis;
    case ValueKind::TimeMicros: return FieldKind::TimeMicros;
    case ValueKind::TimeNanos: return FieldKind::TimeNanos;
    case ValueKind::TimestampMillis: return FieldKind::TimestampMillis;
    case ValueKind::TimestampMicros: return FieldKind::TimestampMicros;
    case ValueKind::TimestampNanos: return FieldKind::TimestampNanos;
    case ValueKind::Decimal: return FieldKind::Decimal;
    // Kinds without a case of their own fall back to the width of the physical type.
    default: return wide ? FieldKind::Long : FieldKind::Int;
  }
}

// The bits of an INT32 or INT64 entry: sign-extended, except for the unsigned kinds (8 to 32
// bits: the low 32 bits; 64 bits: as stored).
bool keeps_raw_bits(ValueKind kind) { return kind == ValueKind::UInt64; }
bool keeps_low_32_bits(ValueKind kind) {
  return kind == ValueKind::UInt8 || kind == ValueKind::UInt16 || kind == ValueKind::UInt32;
}

}  // namespace

// Settles once per column how its entries are delivered: `bytes` true means as views, false as
// 64-bit patterns. The decoders and the null filling both go by this flag. An Int96 leaf keeps the
// defaults here and is refused when its first value is decoded.
LeafValues::LeafValues(const LeafColumn& leaf) {
  switch (leaf.physical) {
    case PhysicalType::Boolean: kind = FieldKind::Bool; break;
    case PhysicalType::Int32: kind = integer_kind(leaf, false); break;
    case PhysicalType::Int64: kind = integer_kind(leaf, true); break;
    case PhysicalType::Float: kind = FieldKind::Float; break;
    case PhysicalType::Double: kind = FieldKind::Double; break;
    case PhysicalType::ByteArray:
      kind = leaf.kind == ValueKind::Text ? FieldKind::Str : leaf.kind == ValueKind::Decimal ? FieldKind::Decimal : FieldKind::Bytes;
      bytes = true;
      break;
    case PhysicalType::FixedLenByteArray:
      kind = leaf.kind == ValueKind::Float16 ? FieldKind::Float16
             : leaf.kind == ValueKind::Decimal ? FieldKind::Decimal
                                               : FieldKind::Bytes;
      // A Float16 is delivered as bits, unlike the other fixed-length kinds, which stay views.
      bytes = kind != FieldKind::Float16;
      break;
    case PhysicalType::Int96: break;
  }
  // Done after the switch because a decimal can come from INT32, INT64 or either byte array type.
  if (kind == FieldKind::Decimal) {
    scale = static_cast<int8_t>(leaf.scale);
    precision = static_cast<int8_t>(leaf.precision);
  }
}

// The rest of the batch after its first `first` entries, over the same arrays: from(4) of 10
// entries has 6. `first` must not exceed `size`, or the unsigned subtraction wraps.
ColumnBatch ColumnBatch::from(size_t first) const {
  ColumnBatch b = *this;
  b.size = size - first;
  b.defined += first;
  b.bits += first;
  b.bytes += first;
  // Null marks a batch that is not dictionary-coded and must stay null.
  if (b.dictionary_index != nullptr) b.dictionary_index += first;
  return b;
}

// Calls `value` for the present entries only, since nulls take no room in the input, and leaves
// the slots of nulls untouched. A null `defined` means that every entry is present. The result is
// the index of the entry that failed, which is also the number of entries before it, or `n`.
template <typename Value>
size_t PlainDecoder::decode_each(const uint8_t* defined, size_t n, Value value) {
  for (size_t i = 0; i < n; ++i) {
    if (defined != nullptr && defined[i] == 0) continue;
    if (!value(i)) return i;
  }
  return n;
}

// Writes each value to the slot of its entry and returns how many entries came before the first
// failure; a result below `n` means error_ is set. The position in the page is kept, so the next
// call goes on where this one stopped.
size_t PlainDecoder::decode(const uint8_t* defined, size_t n, uint64_t* bits, std::string_view* bytes) {
  // Fixed-width numbers: `width` bytes each, turned into their bits by `to_bits`.
  const auto numbers = [&](size_t width, auto to_bits) {
    // Dividing the bytes left avoids an overflow in n * width. With 10 bytes left and a width of
    // 4, two values take the fast road; asking for three takes the checked one, which delivers two
    // and then fails.
    if (defined == nullptr && (data_.size() - pos_) / width >= n) {  // all there: no check per value
      const uint8_t* p = data_.data() + pos_;
      for (size_t i = 0; i < n; ++i) bits[i] = to_bits(p + i * width);
      pos_ += n * width;
      return n;
    }
    return decode_each(defined, n, [&](size_t i) {
      // The comma stores the message and then returns false, which stops decode_each at this
      // entry.
      if (data_.size() - pos_ < width) return error_ = "values end early", false;
      bits[i] = to_bits(data_.data() + pos_);
      pos_ += width;
      return true;
    });
  };
  switch (leaf_->physical) {
    case PhysicalType::Boolean:
      // Booleans are packed from the lowest bit up and the position counts bits, so a batch may
      // start inside a byte: bit 10 is bit 2 of byte 1.
      if (defined == nullptr && uint64_t{data_.size()} * 8 - bit_ >= n) {
        const uint8_t* p = data_.data();
        const uint64_t first = bit_;
        for (size_t i = 0; i < n; ++i) bits[i] = (p[(first + i) >> 3] >> ((first + i) & 7)) & 1;
        bit_ += n;
        return n;
      }
      return decode_each(defined, n, [&](size_t i) {
        if (bit_ >= uint64_t{data_.size()} * 8) return error_ = "values end early", false;
        bits[i] = (data_[bit_ >> 3] >> (bit_ & 7)) & 1;
        ++bit_;
        return true;
      });
    case PhysicalType::Int32:
      // Unsigned kinds are widened with zeros: the stored word 0xFFFFFFFF gives 4294967295 here,
      // but -1 on the signed path below.
      if (keeps_raw_bits(leaf_->kind) || keeps_low_32_bits(leaf_->kind)) {
        return numbers(4, [](const uint8_t* p) -> uint64_t { return load_u32(p); });
      }
      return numbers(4, [](const uint8_t* p) {
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(load_u32(p))));
      });
    case PhysicalType::Int64:
      if (keeps_low_32_bits(leaf_->kind)) {
        return numbers(8, [](const uint8_t* p) { return load_u64(p) & 0xFFFFFFFFu; });
      }
      return numbers(8, load_u64);
    case PhysicalType::Float:
      return numbers(4, [](const uint8_t* p) -> uint64_t { return load_u32(p); });
    case PhysicalType::Double:
      return numbers(8, load_u64);
    case PhysicalType::ByteArray: {
      const ValueKind kind = leaf_->kind;
      return decode_each(defined, n, [&](size_t i) {
        const size_t left = data_.size() - pos_;
        if (left < 4) return error_ = "values end early", false;
        const uint32_t length = load_u32(data_.data() + pos_);
        // `left` is at least 4 by now, so left - 4 cannot wrap, while length + 4 could in 32 bits.
        // With 10 bytes left, a length of 7 is refused because only 6 follow the prefix.
        if (length > left - 4) return error_ = "byte array longer than its page", false;
        const std::string_view value = as_view(data_.data() + pos_ + 4, length);
        pos_ += 4 + size_t{length};
        if (kind == ValueKind::Text && !tessel::text::is_valid_utf8(value)) {
          return error_ = "text is not valid UTF-8", false;
        }
        if (kind == ValueKind::Decimal && length == 0) return error_ = "empty decimal", false;
        // The view points into the page's bytes, so they must stay in place while the batch is in
        // use.
        bytes[i] = value;
        return true;
      });
    }
    case PhysicalType::FixedLenByteArray: {
      const auto width = static_cast<size_t>(leaf_->type_length);
      const bool half = leaf_->kind == ValueKind::Float16;
      return decode_each(defined, n, [&](size_t i) {
        if (data_.size() - pos_ < width) return error_ = "values end early", false;
        const uint8_t* p = data_.data() + pos_;
        pos_ += width;
        if (half) {
          // The two bytes are stored low byte first.
          bits[i] = static_cast<uint16_t>(p[0] | (p[1] << 8));
        } else {
          bytes[i] = as_view(p, width);
        }
        return true;
      });
    }
    case PhysicalType::Int96:
      break;
  }
  // Fails at the first present entry, so a run of nulls alone still passes.
  return decode_each(defined, n, [&](size_t) { return error_ = "unsupported physical type", false; });
}

// Takes over the chunk's bytes but keeps only a pointer to `leaf`, which must outlive the reader.
// The arrays get their full size here and are not grown later, which is why read() caps a batch at
// kMaxBatch.
ColumnChunkReader::ColumnChunkReader(const LeafColumn& leaf, Codec codec, std::vector<uint8_t> chunk,
                                     int64_t num_values)
    : leaf_(&leaf),
      values_(leaf),
      codec_(codec),
      chunk_(std::move(chunk)),
      values_left_in_chunk_(num_values),
      levels_scratch_(kMaxBatch),
      indices_scratch_(kMaxBatch),
      defined_(kMaxBatch),
      bits_(kMaxBatch),
      bytes_(kMaxBatch),
      dictionary_indices_(kMaxBatch) {}

// Keeps the first error only, under the dotted column path, as in "column a.b: ...". Emptying the
// page and moving pos_ to the end keeps further pages from being loaded. It returns false so that
// callers can fail and return in one statement.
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

// `out` ends up viewing either the stored bytes in chunk_ or `buffer`, so the buffer must not be
// reused while `out` or values decoded from it are needed. That is why the dictionary has a buffer
// apart from the data pages: its entries are views that later pages must not overwrite.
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
  // For 100 bytes of INT64 entries, 12 pass (96 bytes) and 13 do not (104).
  if (d.num_values < 0 || static_cast<uint64_t>(d.num_values) * entry_size > bytes.size()) {
    return fail("dictionary count " + std::to_string(d.num_values) + " beyond its page");
  }
  if (leaf_->physical == PhysicalType::Boolean) return fail("dictionary page for a boolean column");
  const auto count = static_cast<size_t>(d.num_values);
  // Only the array that suits the column's kind is sized, as the decoder writes to no other.
  if (values_.bytes) {
    dictionary_bytes_.assign(count, {});
  } else {
    dictionary_bits_.assign(count, 0);
  }
  PlainDecoder plain(*leaf_, bytes);
  // Dictionary entries have no nulls, hence no flags, and a single entry missing refuses the whole
  // dictionary.
  if (plain.decode(nullptr, count, dictionary_bits_.data(), dictionary_bytes_.data()) < count) {
    return fail(std::string("dictionary page: ") + plain.error());
  }
  dictionary_count_ = count;
  // Set only after every entry is decoded, so a page can never index a partly filled dictionary.
  has_dictionary_ = true;
  return true;
}

// Points the decoder for `encoding` at the page's values and records the mode, which decode_values
// goes by until the next page.
bool ColumnChunkReader::start_values(int32_t encoding, std::span<const uint8_t> values) {
  switch (static_cast<Encoding>(encoding)) {
    case Encoding::Plain:
      mode_ = ValueMode::Plain;
      plain_ = PlainDecoder(*leaf_, values);
      return true;
    // In data pages both names stand for the same layout: indices in RLE and bit-packed runs.
    case Encoding::PlainDictionary:
    case Encoding::RleDictionary: {
      if (!has_dictionary_) return fail("dictionary-coded page without a dictionary page");
      mode_ = ValueMode::Dictionary;
      if (values.empty()) {
        indices_ = RleHybridDecoder({}, 0);  // a page of nulls only
        return true;
      }
      // The first byte is the bit width of the indices and the runs follow it; a width of 3 can
      // express indices 0 to 7.
      const int width = values[0];
      if (width > kMaxHybridBitWidth) return fail("dictionary index width " + std::to_string(width));
      indices_ = RleHybridDecoder(values.subspan(1), width);
      return true;
    }
    case Encoding::Rle: {
      if (leaf_->physical != PhysicalType::Boolean) return fail("RLE values in a non-boolean column");
      // The runs follow a 4-byte length, and each value is one bit wide. The length is compared
      // with what is left after the prefix, as for byte arrays.
      if (values.size() < 4) return fail("RLE boolean values without their length");
      const uint32_t n = load_u32(values.data());
      if (n > values.size() - 4) return fail("RLE boolean values longer than their page");
      mode_ = ValueMode::RleBoolean;
      indices_ = RleHybridDecoder(values.subspan(4, n), 1);
      return true;
    }
    default:
      return fail(std::string("encoding ") + encoding_name(static_cast<Encoding>(encoding)) + " is not supported");
  }
}

// Walks the chunk until a data page with entries is ready, passing over dictionary, index and
// empty pages. False means either the end of the chunk or a failure; only the stored error tells
// them apart.
bool ColumnChunkReader::load_page() {
  while (pos_ < chunk_.size()) {
    size_t header_size = 0;
    Result<PageHeader> parsed = decode_page_header(std::span<const uint8_t>(chunk_).subspan(pos_), header_size);
    if (!parsed) return fail(parsed.error().message);
    const PageHeader& h = *parsed;
    const size_t body_at = pos_ + header_size;
    // Negative sizes are refused before the casts below, which would turn -1 into an enormous
    // size_t.
    if (h.compressed_page_size < 0 || h.uncompressed_page_size < 0 ||
        static_cast<size_t>(h.compressed_page_size) > chunk_.size() - body_at) {
      return fail("page of " + std::to_string(h.compressed_page_size) + " bytes beyond its column chunk");
    }
    const auto body = std::span<const uint8_t>(chunk_).subspan(body_at, static_cast<size_t>(h.compressed_page_size));
    // Moved on before the page is decoded, so each `continue` below lands on the next header.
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
      // In this page version the levels are compressed together with the values, so the whole body
      // is unpacked before it can be split.
      if (!page_bytes(body, uncompressed, page_buffer_, bytes)) return false;
      // A column whose maximum level is 0 cannot hold nulls and stores no levels, so its values
      // start at once.
      if (leaf_->max_definition_level > 0) {
        if (d.definition_level_encoding != Encoding::Rle) {
          return fail(std::string("definition level encoding ") + encoding_name(d.definition_level_encoding) +
                      " is not supported");
        }
        if (bytes.size() < 4) return fail("definition levels without their length");
        const uint32_t n = load_u32(bytes.data());
        if (n > bytes.size() - 4) return fail("definition levels longer than their page");
        // With n = 6 the levels are bytes 4 to 9 and the values start at byte 10.
        levels = bytes.subspan(4, n);
        bytes = bytes.subspan(4 + size_t{n});
      }
      values = bytes;
    } else {
      // In version 2 the levels stand uncompressed before the values and the header gives their
      // lengths, so only the rest is decompressed.
      const DataPageHeaderV2& d = *h.data_page_v2;
      num_values = d.num_values;
      encoding = static_cast<int32_t>(d.encoding);
      if (d.definition_levels_byte_length < 0 || d.repetition_levels_byte_length < 0 ||
          d.num_nulls < 0 || d.num_nulls > d.num_values) {
        return fail("page header with negative level lengths or null count");
      }
      const auto def_len = static_cast<size_t>(d.definition_levels_byte_length);
      const auto rep_len = static_cast<size_t>(d.repetition_levels_byte_length);
      // Both limits are needed: the first keeps the subspans inside the body, the second keeps the
      // subtraction for values_size from wrapping.
      if (def_len + rep_len > body.size() || def_len + rep_len > uncompressed) {
        return fail("levels longer than their page");
      }
      if (rep_len != 0) return fail("repetition levels in a flat column");
      levels = body.subspan(rep_len, def_len);
      const auto stored = body.subspan(rep_len + def_len);
      // The header's uncompressed size includes the levels: 100 bytes with 8 of levels leave 92
      // for the values.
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
    // Checked before the subtraction, so the remaining count never goes below zero.
    if (num_values > values_left_in_chunk_) return fail("pages hold more values than the chunk's metadata");
    values_left_in_chunk_ -= num_values;
    levels_ = RleHybridDecoder(levels, bit_width_for(static_cast<uint64_t>(leaf_->max_definition_level)));
    if (!start_values(encoding, values)) return false;
    page_left_ = static_cast<uint64_t>(num_values);
    return true;
  }
  return false;
}

// Gives at most `max` entries, capped by kMaxBatch and by the end of the current page. A short
// batch is therefore normal and callers have to go on reading; for a `max` above 0, a result of 0
// means the end of the chunk or a failure.
size_t ColumnChunkReader::read(size_t max) {
  // Cleared first, so a call that gives nothing does not leave the previous batch in place.
  batch_ = ColumnBatch{};
  if (failed() || max == 0) return 0;
  if (page_left_ == 0 && !load_page()) return 0;
  const auto n = static_cast<size_t>(std::min<uint64_t>(std::min(max, kMaxBatch), page_left_));
  // Entries before the first failure, and that failure: a level first, then the values of
  // the entries before it.
  size_t usable = n;
  std::string failure;
  bool any_null = false;
  const auto max_level = static_cast<uint32_t>(leaf_->max_definition_level);
  // A run of present entries covering the batch (the usual page without nulls) needs no
  // level of its own.
  const size_t present_run = max_level > 0 ? levels_.skip_run_of(max_level, n) : n;
  if (present_run < n) {
    uint32_t* levels = levels_scratch_.data();
    // The skipped levels are already consumed from the decoder, so they are written back here to
    // keep the scratch array lined up with the entries. If 600 of 1000 were skipped, slots 0 to
    // 599 are filled and 400 more levels are decoded.
    std::fill_n(levels, present_run, max_level);
    const size_t got = present_run + levels_.decode(std::span<uint32_t>(levels_scratch_).subspan(present_run, n - present_run));
    uint32_t highest = 0;
    // Taking only the maximum keeps the usual case to one simple loop; the position of a bad level
    // is searched for only when there is one.
    for (size_t i = 0; i < got; ++i) highest = std::max(highest, levels[i]);
    size_t valid = got;
    if (highest > max_level) {
      valid = static_cast<size_t>(std::find_if(levels, levels + got, [&](uint32_t l) { return l > max_level; }) - levels);
      usable = valid;
      failure = "definition level above the maximum";
    } else if (got < n) {
      usable = got;
      failure = levels_.ok() ? "definition levels end early" : "malformed definition levels";
    }
    size_t present = 0;
    for (size_t i = 0; i < valid; ++i) {
      // Any level below the maximum is a null, whichever optional parent caused it: with a maximum
      // of 2, levels 2, 1, 0 give flags 1, 0, 0.
      defined_[i] = levels[i] == max_level ? 1 : 0;
      present += defined_[i];
    }
    any_null = present != valid;
  }
  if (any_null) {
    // The value decoders skip nulls, so without this their slots would still show values of an
    // earlier batch.
    for (size_t i = 0; i < usable; ++i) {
      if (defined_[i] != 0) continue;
      if (values_.bytes) {
        bytes_[i] = {};
      } else {
        bits_[i] = 0;
      }
    }
  }
  std::string value_failure;
  const size_t decoded = decode_values(usable, any_null, value_failure);
  // Only entries with good levels were tried, so a value failure lies before any level failure and
  // replaces it. If the levels break at entry 50 and the values at 30, the batch has 30 entries
  // and the value's message.
  if (decoded < usable) {
    usable = decoded;
    failure = std::move(value_failure);
  }
  // Must come before fail(), which sets page_left_ to 0; subtracting afterwards would wrap.
  page_left_ -= usable;
  batch_ = ColumnBatch{usable, any_null ? defined_.data() : kAllDefined.data(), bits_.data(), bytes_.data(),
                       mode_ == ValueMode::Dictionary ? dictionary_indices_.data() : nullptr};
  if (!failure.empty()) fail(failure);  // the entries before it stay readable
  return usable;
}

// Without nulls, both roads get by without looking at flags: the plain decoder receives a null
// pointer, and indices are decoded in one piece.
size_t ColumnChunkReader::decode_values(size_t n, bool any_null, std::string& failure) {
  if (mode_ != ValueMode::Plain) return any_null ? decode_indexed(n, failure) : decode_all_indexed(n, failure);
  const size_t decoded = plain_.decode(any_null ? defined_.data() : nullptr, n, bits_.data(), bytes_.data());
  if (decoded < n) failure = plain_.error();
  return decoded;
}

// Tells a run decoder that merely ran out of input from one that met broken data.
const char* ColumnChunkReader::indices_failure() const {
  return indices_.ok() ? "values end early" : "malformed RLE values";
}

// Every entry has a value: the indices go straight to their places.
size_t ColumnChunkReader::decode_all_indexed(size_t n, std::string& failure) {
  // RLE booleans share the index decoder, but the decoded numbers are the values themselves and
  // need no dictionary.
  if (mode_ == ValueMode::RleBoolean) {
    const size_t got = indices_.decode(std::span<uint32_t>(indices_scratch_).first(n));
    for (size_t i = 0; i < got; ++i) bits_[i] = indices_scratch_[i] != 0 ? 1 : 0;
    if (got < n) failure = indices_failure();
    return got;
  }
  const uint32_t* indices = dictionary_indices_.data();
  // Decoded into the array that the batch exposes, so the indices need no second copy.
  const size_t got = indices_.decode(std::span<uint32_t>(dictionary_indices_).first(n));
  const auto count = static_cast<uint32_t>(std::min<size_t>(dictionary_count_, UINT32_MAX));
  uint32_t beyond = 0;
  // Collects the range check without a branch per entry. All indices are checked before any
  // lookup; only if one is too large is the first such place searched for. With 5 dictionary
  // entries, the indices 0, 4, 5, 1 leave 2 good entries.
  for (size_t i = 0; i < got; ++i) beyond |= indices[i] >= count ? 1u : 0u;
  size_t good = got;
  if (beyond != 0) {
    good = static_cast<size_t>(
        std::find_if(indices, indices + got, [&](uint32_t index) { return index >= dictionary_count_; }) - indices);
  }
  if (values_.bytes) {
    const std::string_view* entries = dictionary_bytes_.data();
    std::string_view* out = bytes_.data();
#pragma GCC unroll 4
    for (size_t i = 0; i < good; ++i) out[i] = entries[indices[i]];
  } else {
    const uint64_t* entries = dictionary_bits_.data();
    uint64_t* out = bits_.data();
#pragma GCC unroll 4
    for (size_t i = 0; i < good; ++i) out[i] = entries[indices[i]];
  }
  // A bad index lies before the point where the input ended, so its message comes first.
  if (good < got) {
    failure = "dictionary index beyond the dictionary";
  } else if (got < n) {
    failure = indices_failure();
  }
  return good;
}

// Indices are stored for present entries only, so as many as there are set flags are decoded into
// scratch and then dealt out in order. Flags 1, 0, 1 with stored indices 7, 3 put 7 at entry 0 and
// 3 at entry 2.
size_t ColumnChunkReader::decode_indexed(size_t n, std::string& failure) {
  const auto present = static_cast<size_t>(
      std::count(defined_.begin(), defined_.begin() + static_cast<std::ptrdiff_t>(n), uint8_t{1}));
  const size_t got = indices_.decode(std::span<uint32_t>(indices_scratch_).first(present));
  const bool booleans = mode_ == ValueMode::RleBoolean;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (defined_[i] == 0) {
      // A null gets index 0 in place of a stale one. Since 0 is also a real entry, users of the
      // indices have to look at the flags too.
      dictionary_indices_[i] = 0;
      continue;
    }
    // The input ran out at this present entry; the entries before it, nulls among them, still
    // count as decoded.
    if (next == got) {
      failure = indices_failure();
      return i;
    }
    const uint32_t index = indices_scratch_[next++];
    if (booleans) {
      bits_[i] = index != 0 ? 1 : 0;
      continue;
    }
    if (index >= dictionary_count_) {
      failure = "dictionary index beyond the dictionary";
      return i;
    }
    dictionary_indices_[i] = index;
    if (values_.bytes) {
      bytes_[i] = dictionary_bytes_[index];
    } else {
      bits_[i] = dictionary_bits_[index];
    }
  }
  return n;
}

// Meant to be called once the expected rows have been read. An unread remainder of the current
// page is an error, and so is a later page with entries; because load_page passes over empty
// pages, page_left_ is nonzero afterwards only if such a page was found.
Status ColumnChunkReader::check_exhausted() {
  if (failed()) return parquet::error(error_);
  if (page_left_ == 0 && pos_ < chunk_.size()) load_page();  // trailing pages must be empty
  if (failed()) return parquet::error(error_);
  if (page_left_ != 0) fail("more entries than the row group's rows");
  if (failed()) return parquet::error(error_);
  return ok();
}

}  // namespace kestrix::replay::parquet
