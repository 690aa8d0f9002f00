// FieldDecoder: the wire form of one field's value inside an entity delta (18 kinds), chosen
// once per field from its type name and encoding properties; decode, skip and encode.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/entity/field/field_value.h"
#include "tessel/entity/field/quantized_float.h"
#include "tessel/entity/field/value_reads.h"
#include "tessel/error.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::entity {

enum class VarEncoder : uint8_t {
  None,
  Coord,
  Simtime,
  Runetime,
  Normal,
  Fixed8,
  Fixed64,
  QAnglePitchYaw,
  QAnglePrecise,
};

// "coord", "simtime", "runetime", "normal", "fixed8", "fixed64", "qangle_pitch_yaw",
// "qangle_precise"; any other text is VarEncoder::None.
VarEncoder var_encoder_from_name(std::string_view name);

// Encoding properties of a send-table field; defaults are those of an absent entry.
struct FieldProperties {
  uint32_t encode_flags = 0;
  uint32_t bit_count = 0;
  float low_value = 0.0f;
  float high_value = 0.0f;
  VarEncoder var_encoder = VarEncoder::None;
};

// Facts of the recording that some decoders depend on; the parser passes the server's values.
struct DecoderContext {
  // Seconds per server tick: "simtime" values are tick counts times this.
  float tick_interval = 1.0f / 64.0f;
};

enum class FieldDecoderKind : uint8_t {
  BoolBit,
  NulString,
  BlockString,
  Fixed8Signed8,
  Fixed8Unsigned8,
  Fixed8Unsigned32,
  VarSigned8,
  VarSigned16,
  VarSigned32,
  VarUnsigned8,
  VarUnsigned16,
  VarUnsigned32,
  VectorDecoder,
  Unsigned64Decoder,
  Float32Decoder,
  QuantizedFloatDecoder,
  QAngleDecoder,
  PointerFlag,
};

// Longest text a string value may have: the game's reader keeps 512 bytes before the zero.
inline constexpr size_t kMaxStringBytes = 512;

class FieldDecoder {
 public:
  // A decoder of a kind without payload (BoolBit, VarUnsigned32, PointerFlag, ...).
  explicit FieldDecoder(FieldDecoderKind kind) : kind_(kind) {}
  FieldDecoder() : kind_(FieldDecoderKind::VarUnsigned32) {}

  // The decoder for a field's type base name and properties; never fails.
  static FieldDecoder from_field(std::string_view base, const FieldProperties& props,
                                 const DecoderContext& context = {});
  static FieldDecoder vector(const FieldProperties& props, uint8_t dims);
  static FieldDecoder float32(const FieldProperties& props, const DecoderContext& context = {});
  static FieldDecoder quantized(const FieldProperties& props);
  static FieldDecoder qangle(const FieldProperties& props);
  static FieldDecoder unsigned64(const FieldProperties& props);

  FieldDecoderKind kind() const { return kind_; }
  uint8_t dims() const { return dims_; }
  const FieldProperties& properties() const { return props_; }
  const QuantizedFloat& grid() const { return grid_; }
  float tick_interval() const { return clock_.interval(); }

  // Reads one value. Malformed input (past the end, a text over 512 bytes) never fails here:
  // it sets the reader's sticky flag, which the caller checks once per delta.
  FieldValue decode(stream::SliceReader& reader) const;
  // The same value written into `out`: a value of the same kind is overwritten in place (a
  // text keeps its buffer), so the delta loop allocates nothing for numbers and vectors.
  void decode_into(stream::SliceReader& reader, FieldValue& out) const;
  // The same, inlined into the caller: the delta loop's form (no call, no register saves).
  [[gnu::always_inline]] inline void decode_into_inline(stream::SliceReader& reader, FieldValue& out) const;
  void skip(stream::SliceReader& reader) const;
  // Appends the wire form of `value`. A value of the wrong kind fails with IoError ("Tried to
  // read as Float, Found ...", "expected vec3"); so does a text that could not be read back
  // (a zero byte inside, or longer than 512 bytes). Nothing is written on failure.
  Status encode(const FieldValue& value, stream::BitstreamWriter& writer) const;

  // Label of the kind: "bool", "String", "i32", "[f32; 3]", ...
  std::string display() const;

 private:
  [[gnu::always_inline]] inline float decode_float(stream::SliceReader& reader) const;
  [[gnu::noinline]] void decode_text_into(stream::SliceReader& reader, FieldValue& out) const;
  void skip_float(stream::SliceReader& reader) const;
  void encode_float(float x, stream::BitstreamWriter& writer) const;
  std::array<float, 3> decode_qangle(stream::SliceReader& reader) const;
  void encode_qangle(const std::array<float, 3>& a, stream::BitstreamWriter& writer) const;

  FieldDecoderKind kind_;
  uint8_t dims_ = 0;
  SimulationClock clock_;
  FieldProperties props_{};
  QuantizedFloat grid_{};
};

namespace decoder_detail {

inline int32_t unzigzag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u))); }

// Overwrites a held T without going through the variant's visit tables; otherwise switches kind.
template <typename T>
inline void put(FieldValue& out, T x) {
  FieldValue::Storage& s = out.storage();
  if (T* held = std::get_if<T>(&s)) [[likely]] *held = x;
  else s.template emplace<T>(x);
}

}  // namespace decoder_detail

// Inline in every caller: vectors of coordinates read three in a row, and the call and the
// encoder switch cost as much as the read.
inline float FieldDecoder::decode_float(stream::SliceReader& reader) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: return reader.read_coordinate();
    case VarEncoder::Simtime: return clock_.seconds(reader.read_var_u32());
    case VarEncoder::Runetime: {
      uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
      return std::bit_cast<float>(static_cast<uint32_t>(reader.read_bits(n)));
    }
    default: return grid_.decode(reader);
  }
}

inline void FieldDecoder::decode_into_inline(stream::SliceReader& reader, FieldValue& out) const {
  using K = FieldDecoderKind;
  using decoder_detail::put;
  using decoder_detail::unzigzag;
  switch (kind_) {
    case K::BoolBit: return put(out, reader.read_bool());
    case K::NulString:
    case K::BlockString: return decode_text_into(reader, out);
    case K::Fixed8Signed8: return put(out, static_cast<int8_t>(reader.read_bits(8)));
    case K::Fixed8Unsigned8: return put(out, static_cast<uint8_t>(reader.read_bits(8)));
    case K::Fixed8Unsigned32: return put(out, static_cast<uint32_t>(reader.read_bits(8)));
    case K::VarSigned8: return put(out, static_cast<int8_t>(unzigzag(reader.read_var_u32())));
    case K::VarSigned16: return put(out, static_cast<int16_t>(unzigzag(reader.read_var_u32())));
    case K::VarSigned32: return put(out, unzigzag(reader.read_var_u32()));
    case K::VarUnsigned8: return put(out, static_cast<uint8_t>(reader.read_var_u32()));
    case K::VarUnsigned16: return put(out, static_cast<uint16_t>(reader.read_var_u32()));
    case K::VarUnsigned32: return put(out, reader.read_var_u32());
    case K::VectorDecoder: {
      if (dims_ == 3 && props_.var_encoder == VarEncoder::Normal) return put(out, reader.read_normal_vec3());
      if (dims_ == 2) {
        // Two statements: the components are read in order, x first.
        const float x = decode_float(reader);
        return put(out, std::array<float, 2>{x, decode_float(reader)});
      }
      if (dims_ == 4) {
        std::array<float, 4> a{};
        for (auto& c : a) c = decode_float(reader);
        return put(out, a);
      }
      std::array<float, 3> a{};
      for (auto& c : a) c = decode_float(reader);
      return put(out, a);
    }
    case K::Unsigned64Decoder:
      return put(out, props_.var_encoder == VarEncoder::Fixed64 ? reader.read_bits(64) : reader.read_var_u64());
    case K::Float32Decoder: return put(out, decode_float(reader));
    case K::QuantizedFloatDecoder: return put(out, grid_.decode(reader));
    case K::QAngleDecoder: return put(out, decode_qangle(reader));
    case K::PointerFlag: {
      const bool flag = reader.read_bool();
      (void)reader.read_ubit_var();
      return put(out, flag);
    }
  }
}

}  // namespace tessel::entity
