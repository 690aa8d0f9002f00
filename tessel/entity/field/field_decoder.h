// FieldDecoder: the wire form of one field's value inside an entity delta, chosen once per
// field (decoder_choice.h); decode, skip and encode. The one set of value decoders: the demo
// library decodes into FieldValue, the module's second pass into its own value model through
// decode_to with a sink of its own, over the same switch.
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

// The library's 18 kinds: what a decoder is called and which value kind it gives there.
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

// How a value's bits are read and written: the case of the one decoding switch. Integer forms
// that read the same bits differ in the value they give (width, sign, the clip count).
enum class WireForm : uint8_t {
  Bit,
  ComponentBit,  // a component's presence, one bit like Bit
  PointerBit,    // one bit, then a ubitvar (a pointer's type index) read past
  Text,          // zero-terminated, at most 512 bytes
  Block,         // var-u32 length, then that many bytes
  Fixed8Signed,
  Fixed8Unsigned8,
  Fixed8Unsigned32,
  Fixed8Wide,       // 8 bits of a type the module keeps in 64 bits
  VarSigned8,       // zigzag var-u32 cut to 8 bits
  VarSigned16,
  VarSigned32,
  VarUnsigned8,     // var-u32 cut to 8 bits
  VarUnsigned16,
  VarUnsigned32,
  VarUnsignedWide,  // var-u64 of a type the library keeps in 32 bits and the module in 64
  CountPlusOne,     // var-u32 of a count plus one (a weapon's clip: 20 rounds travel as 21)
  VarUnsigned64,
  Fixed64,
  FloatRaw,
  FloatCoord,
  FloatSimtime,
  FloatRunetime,
  FloatQuantized,
  VectorNormal,
  Vector2Raw,
  Vector2Quantized,
  Vector3Raw,
  Vector3Coord,
  Vector3Quantized,
  Vector4Raw,
  Vector4Quantized,
  VectorComponents,  // 2 to 4 components of any other float form, one by one
  QAngleRaw,         // three raw floats
  QAnglePitchYaw,    // two angle codes of bit_count bits, no roll
  QAnglePrecise,
  QAngleCoords,
  QAngleComponents,  // three components of bit_count bits
};

// Longest text a string value may have: the game's reader keeps 512 bytes before the zero.
inline constexpr size_t kMaxStringBytes = 512;

// Values of the two integer forms whose value the value models keep differently (see
// WireForm): a sink takes them as they are and stores them in its own width.
struct WideUnsigned {
  uint64_t value;
};
struct CountPlusOneValue {
  uint32_t wire;  // the count plus one; the count wraps below zero
};

class FieldDecoder {
 public:
  // A decoder of a kind without payload (BoolBit, VarUnsigned32, PointerFlag, ...).
  explicit FieldDecoder(FieldDecoderKind kind);
  FieldDecoder() : FieldDecoder(FieldDecoderKind::VarUnsigned32) {}

  // The decoder for a field's type base name and properties; never fails. The rules that
  // look at the field's name come on top of it (choose_value_decoder).
  static FieldDecoder from_field(std::string_view base, const FieldProperties& props,
                                 const DecoderContext& context = {});
  static FieldDecoder vector(const FieldProperties& props, uint8_t dims, const DecoderContext& context = {});
  static FieldDecoder float32(const FieldProperties& props, const DecoderContext& context = {});
  static FieldDecoder quantized(const FieldProperties& props);
  static FieldDecoder qangle(const FieldProperties& props);
  static FieldDecoder unsigned64(const FieldProperties& props);
  // Forms the field-name and type rules of the choice pick: three raw floats of an angle, a
  // clip count, a var-u64 the library keeps in 32 bits, 8 bits of such a type.
  static FieldDecoder raw_angle();
  static FieldDecoder count_plus_one();
  static FieldDecoder wide_unsigned(bool fixed8);

  FieldDecoderKind kind() const { return kind_; }
  WireForm form() const { return form_; }
  uint8_t dims() const { return dims_; }
  const FieldProperties& properties() const { return props_; }
  const QuantizedFloat& grid() const { return grid_; }
  float tick_interval() const { return clock_.interval(); }
  // Bits every value takes when that number is fixed (skipping is then a move), else 0.
  uint32_t fixed_bits() const { return fixed_bits_; }

  // Reads one value into `out`, a sink with put(T) for bool, the integer types, float, the
  // float arrays of 2 to 4, WideUnsigned and CountPlusOneValue; text_slot() giving a string to
  // fill; and malformed() / short_data(have_bytes, want_bytes) for the three bounded forms (a
  // var-u64 over 64 bits, fewer bytes than a fixed 64-bit value or a block needs). False when
  // one of those was reported; every other read past the end yields zero bits and sets the
  // reader's sticky flag.
  template <typename Out>
  [[gnu::always_inline]] inline bool decode_to(stream::SliceReader& reader, Out& out) const;

  // The library's value. Malformed input (past the end, a text over 512 bytes) never fails
  // here: it sets the reader's sticky flag, which the caller checks once per delta.
  FieldValue decode(stream::SliceReader& reader) const;
  // The same value written into `out`: a value of the same kind is overwritten in place (a
  // text keeps its buffer), so the delta loop allocates nothing for numbers and vectors.
  void decode_into(stream::SliceReader& reader, FieldValue& out) const;
  // The same, inlined into the caller: the delta loop's form (no call, no register saves).
  [[gnu::always_inline]] inline void decode_into_inline(stream::SliceReader& reader, FieldValue& out) const;
  // Passes the bits decode would read.
  void skip(stream::SliceReader& reader) const;
  // Appends the wire form of `value`. A value of the wrong kind fails with IoError ("Tried to
  // read as Float, Found ...", "expected vec3"); so does a text that could not be read back
  // (a zero byte inside, or longer than 512 bytes). Nothing is written on failure.
  Status encode(const FieldValue& value, stream::BitstreamWriter& writer) const;

  // Label of the kind: "bool", "String", "i32", "[f32; 3]", ...
  std::string display() const;

 private:
  FieldDecoder(FieldDecoderKind kind, WireForm form) : kind_(kind), form_(form) { settle(); }
  // Settles the form from the kind and the properties and computes fixed_bits.
  void settle();
  [[gnu::always_inline]] inline float component(stream::SliceReader& reader) const;
  void skip_component(stream::SliceReader& reader) const;
  void encode_component(float x, stream::BitstreamWriter& writer) const;
  std::array<float, 3> decode_qangle_slow(stream::SliceReader& reader) const;
  void encode_qangle(const std::array<float, 3>& a, stream::BitstreamWriter& writer) const;

  FieldDecoderKind kind_;
  WireForm form_;
  uint8_t dims_ = 0;
  uint32_t fixed_bits_ = 0;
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

// The library's sink: the value kinds of its FieldValue.
struct LibraryValueSink {
  FieldValue& out;
  stream::SliceReader& reader;

  template <typename T>
  void put(T x) {
    decoder_detail::put(out, x);
  }
  void put(WideUnsigned x) { decoder_detail::put(out, static_cast<uint32_t>(x.value)); }
  void put(CountPlusOneValue x) { decoder_detail::put(out, static_cast<int32_t>(x.wire - 1u)); }
  std::string& text_slot() {
    FieldValue::Storage& s = out.storage();
    if (auto* held = std::get_if<std::string>(&s)) return *held;
    return s.emplace<std::string>();
  }
  // The library judges a delta by the reader's sticky flag.
  void malformed() { reader.set_overflowed(); }
  void short_data(uint64_t, uint64_t) { reader.set_overflowed(); }
};

// Out of line: texts need calls and registers the number cases do not.
[[gnu::noinline]] void read_text(stream::SliceReader& reader, std::string& out);

}  // namespace decoder_detail

// Inline in every caller: vectors read three components in a row, and the call and the
// encoder switch would cost as much as the read.
inline float FieldDecoder::component(stream::SliceReader& reader) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: return reader.read_coordinate();
    case VarEncoder::Simtime: return clock_.seconds(reader.read_var_u32());
    case VarEncoder::Runetime: {
      const uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
      return std::bit_cast<float>(static_cast<uint32_t>(reader.read_bits(n)));
    }
    default: return grid_.decode(reader);
  }
}

template <typename Out>
inline bool FieldDecoder::decode_to(stream::SliceReader& r, Out& out) const {
  using F = WireForm;
  const auto raw = [&r] { return std::bit_cast<float>(static_cast<uint32_t>(r.read_bits(32))); };
  switch (form_) {
    case F::Bit:
    case F::ComponentBit: out.put(r.read_bool()); return true;
    case F::PointerBit: {
      const bool flag = r.read_bool();
      (void)r.read_ubit_var();
      out.put(flag);
      return true;
    }
    case F::Text: decoder_detail::read_text(r, out.text_slot()); return true;
    case F::Block: {
      uint32_t count = 0;
      std::string& text = out.text_slot();
      if (read_block_text(r, text, count)) return true;
      text.clear();
      out.short_data(r.bits_remaining() / 8, count);
      return false;
    }
    case F::Fixed8Signed: out.put(static_cast<int8_t>(r.read_bits(8))); return true;
    case F::Fixed8Unsigned8: out.put(static_cast<uint8_t>(r.read_bits(8))); return true;
    case F::Fixed8Unsigned32: out.put(static_cast<uint32_t>(r.read_bits(8))); return true;
    case F::Fixed8Wide: out.put(WideUnsigned{r.read_bits(8)}); return true;
    case F::VarSigned8: out.put(static_cast<int8_t>(decoder_detail::unzigzag(r.read_var_u32()))); return true;
    case F::VarSigned16: out.put(static_cast<int16_t>(decoder_detail::unzigzag(r.read_var_u32()))); return true;
    case F::VarSigned32: out.put(decoder_detail::unzigzag(r.read_var_u32())); return true;
    case F::VarUnsigned8: out.put(static_cast<uint8_t>(r.read_var_u32())); return true;
    case F::VarUnsigned16: out.put(static_cast<uint16_t>(r.read_var_u32())); return true;
    case F::VarUnsigned32: out.put(r.read_var_u32()); return true;
    case F::CountPlusOne: out.put(CountPlusOneValue{r.read_var_u32()}); return true;
    case F::VarUnsignedWide:
    case F::VarUnsigned64: {
      uint64_t v = 0;
      if (!r.read_var_u64_checked(v)) [[unlikely]] {
        out.malformed();
        return false;
      }
      if (form_ == F::VarUnsignedWide) out.put(WideUnsigned{v});
      else out.put(v);
      return true;
    }
    case F::Fixed64: {
      if (r.bits_remaining() < 64) [[unlikely]] {
        out.short_data(r.bits_remaining() / 8, 8);
        return false;
      }
      out.put(r.read_bits(64));
      return true;
    }
    case F::FloatRaw: out.put(raw()); return true;
    case F::FloatCoord: out.put(r.read_coordinate()); return true;
    case F::FloatSimtime: out.put(clock_.seconds(r.read_var_u32())); return true;
    case F::FloatRunetime: {
      const uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
      out.put(std::bit_cast<float>(static_cast<uint32_t>(r.read_bits(n))));
      return true;
    }
    case F::FloatQuantized: out.put(grid_.decode(r)); return true;
    case F::VectorNormal: out.put(r.read_normal_vec3()); return true;
    case F::Vector2Raw: {
      const float x = raw();  // components in order, x first
      out.put(std::array<float, 2>{x, raw()});
      return true;
    }
    case F::Vector2Quantized: {
      const float x = grid_.decode(r);
      out.put(std::array<float, 2>{x, grid_.decode(r)});
      return true;
    }
    case F::Vector3Raw:
    case F::QAngleRaw: {
      const float x = raw();
      const float y = raw();
      out.put(std::array<float, 3>{x, y, raw()});
      return true;
    }
    case F::Vector3Coord: {
      const float x = r.read_coordinate();
      const float y = r.read_coordinate();
      out.put(std::array<float, 3>{x, y, r.read_coordinate()});
      return true;
    }
    case F::Vector3Quantized: {
      const float x = grid_.decode(r);
      const float y = grid_.decode(r);
      out.put(std::array<float, 3>{x, y, grid_.decode(r)});
      return true;
    }
    case F::Vector4Raw: {
      std::array<float, 4> a{};
      for (float& c : a) c = raw();
      out.put(a);
      return true;
    }
    case F::Vector4Quantized: {
      std::array<float, 4> a{};
      for (float& c : a) c = grid_.decode(r);
      out.put(a);
      return true;
    }
    case F::VectorComponents: {
      if (dims_ == 2) {
        const float x = component(r);
        out.put(std::array<float, 2>{x, component(r)});
      } else if (dims_ == 4) {
        std::array<float, 4> a{};
        for (float& c : a) c = component(r);
        out.put(a);
      } else {
        std::array<float, 3> a{};
        for (float& c : a) c = component(r);
        out.put(a);
      }
      return true;
    }
    case F::QAnglePrecise: out.put(read_qangle_precise(r)); return true;  // every player's eye angles
    case F::QAnglePitchYaw:
    case F::QAngleCoords:
    case F::QAngleComponents: out.put(decode_qangle_slow(r)); return true;
  }
  return true;
}

inline void FieldDecoder::decode_into_inline(stream::SliceReader& reader, FieldValue& out) const {
  decoder_detail::LibraryValueSink sink{out, reader};
  (void)decode_to(reader, sink);
}

}  // namespace tessel::entity
