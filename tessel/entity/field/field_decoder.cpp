/*
 * Builds the decoder for a field from its type name and properties, then skips, decodes and
 * encodes values with it. The factories fix a WireForm once, fill in the properties, grid and
 * clock that form needs, and finish with settle(), which caches the bit width when it is constant.
 * From then on the decoder is read-only: decode, skip and encode switch on the stored form and
 * touch nothing but the reader or writer they are given. These three must agree bit for bit on
 * every form, since a value has no marker of its own end and one bit of drift garbles whatever
 * follows.
 */
#include "tessel/entity/field/field_decoder.h"

#include <bit>
#include <cmath>

#include "tessel/entity/field/angle_codes.h"
#include "tessel/text/utf8.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;
using F = WireForm;
using K = FieldDecoderKind;

// Maps signed to unsigned so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3. The
// 64-bit parameter keeps the doubling from overflowing: the lowest int32 becomes 4294967295.
// decoder_detail::unzigzag is the inverse.
uint32_t zigzag(int64_t x) { return static_cast<uint32_t>(x >= 0 ? 2 * x : -2 * x - 1); }

ParserError expected_vec(unsigned dims) { return ParserError::io("expected vec" + std::to_string(dims)); }

// Succeeds only when the value holds exactly N floats; a vec2 is not padded and a vec4 is not cut
// to fit.
template <size_t N>
Result<std::array<float, N>> vec_of(const FieldValue& value) {
  if (auto* a = std::get_if<std::array<float, N>>(&value.storage())) return *a;
  return expected_vec(N);
}

constexpr uint32_t kMinNormalBits = 0x3A001002u;  // 1/2047 as a float

// The form a kind without payload reads.
WireForm simple_form(FieldDecoderKind kind) {
  // Decoders built from the kind alone have no properties, so both float kinds read 32 raw bits
  // here. The factories choose between raw, quantized and the other float forms themselves.
  switch (kind) {
    case K::BoolBit: return F::Bit;
    case K::NulString: return F::Text;
    case K::BlockString: return F::Block;
    case K::Fixed8Signed8: return F::Fixed8Signed;
    case K::Fixed8Unsigned8: return F::Fixed8Unsigned8;
    case K::Fixed8Unsigned32: return F::Fixed8Unsigned32;
    case K::VarSigned8: return F::VarSigned8;
    case K::VarSigned16: return F::VarSigned16;
    case K::VarSigned32: return F::VarSigned32;
    case K::VarUnsigned8: return F::VarUnsigned8;
    case K::VarUnsigned16: return F::VarUnsigned16;
    case K::VarUnsigned32: return F::VarUnsigned32;
    case K::Unsigned64Decoder: return F::VarUnsigned64;
    case K::PointerFlag: return F::PointerBit;
    case K::VectorDecoder: return F::Vector3Raw;
    case K::Float32Decoder:
    case K::QuantizedFloatDecoder: return F::FloatRaw;
    case K::QAngleDecoder: return F::QAngleCoords;
  }
  return F::VarUnsigned32;
}

}  // namespace

namespace decoder_detail {

void read_text(SliceReader& reader, std::string& out) {
  const std::string_view raw = reader.read_cstring_view();
  // The slot may still hold the previous value's text, and the next call appends, so it has to be
  // emptied first.
  out.clear();
  text::append_utf8_lossy(raw, out);
}

}  // namespace decoder_detail

VarEncoder var_encoder_from_name(std::string_view name) {
  if (name == "coord") return VarEncoder::Coord;
  if (name == "simtime") return VarEncoder::Simtime;
  if (name == "runetime") return VarEncoder::Runetime;
  if (name == "normal") return VarEncoder::Normal;
  if (name == "fixed8") return VarEncoder::Fixed8;
  if (name == "fixed64") return VarEncoder::Fixed64;
  if (name == "qangle_pitch_yaw") return VarEncoder::QAnglePitchYaw;
  if (name == "qangle_precise") return VarEncoder::QAnglePrecise;
  return VarEncoder::None;
}

// The properties stay at their defaults here. The three components matter to encode and to the
// label of a vector.
FieldDecoder::FieldDecoder(FieldDecoderKind kind) : kind_(kind), form_(simple_form(kind)) {
  if (kind == K::VectorDecoder || kind == K::QAngleDecoder) dims_ = 3;
  settle();
}

// Derives fixed_bits_ from form_, props_ and grid_, so it must run again after any of them
// changes. A stale width would make skip move by the wrong distance. Zero means the width varies
// or is empty, and skip then goes through the form's own case.
void FieldDecoder::settle() {
  const uint32_t bits = props_.bit_count;
  // A raw grid takes 32 bits and one without flags takes its bit count. With flags set the width
  // counts as not fixed, and the 0 carries through the products below, so quantized vectors fall
  // back to skipping one component at a time.
  const uint32_t grid_bits = grid_.raw() ? 32 : grid_.flags() == 0 ? grid_.bit_count() : 0;
  switch (form_) {
    case F::Bit:
    case F::ComponentBit: fixed_bits_ = 1; break;
    case F::Fixed8Signed:
    case F::Fixed8Unsigned8:
    case F::Fixed8Unsigned32:
    case F::Fixed8Wide: fixed_bits_ = 8; break;
    case F::Fixed64: fixed_bits_ = 64; break;
    case F::FloatRaw: fixed_bits_ = 32; break;
    // The same cap at 32 as in decoding, so a bit_count of 40 still moves by 32.
    case F::FloatRunetime: fixed_bits_ = bits > 32 ? 32 : bits; break;
    case F::FloatQuantized: fixed_bits_ = grid_bits; break;
    case F::Vector2Raw: fixed_bits_ = 64; break;
    case F::Vector3Raw:
    case F::QAngleRaw: fixed_bits_ = 96; break;
    case F::Vector4Raw: fixed_bits_ = 128; break;
    case F::Vector2Quantized: fixed_bits_ = 2 * grid_bits; break;
    case F::Vector3Quantized: fixed_bits_ = 3 * grid_bits; break;
    case F::Vector4Quantized: fixed_bits_ = 4 * grid_bits; break;
    case F::QAnglePitchYaw: fixed_bits_ = 2 * (bits > 32 ? 32 : bits); break;
    // The bound keeps 3 * bits far from 32-bit overflow, where the product would wrap to a short
    // width. Larger counts give 0 and are skipped by reading. There is no cap at 32 because wide
    // components are padded to their full bit_count.
    case F::QAngleComponents: fixed_bits_ = bits <= 0x10000 ? 3 * bits : 0; break;
    default: fixed_bits_ = 0; break;
  }
}

// Starts from the general VectorComponents form and replaces it where a specialised one exists.
// Two or four "coord" components, and "simtime" or "runetime" at any size, keep the general form
// and are handled one by one through the encoder switch.
FieldDecoder FieldDecoder::vector(const FieldProperties& props, uint8_t dims, const DecoderContext& context) {
  FieldDecoder d(K::VectorDecoder, F::VectorComponents);
  d.props_ = props;
  d.dims_ = dims;
  d.clock_ = SimulationClock(context.tick_interval);
  d.grid_ = QuantizedFloat(props);
  const VarEncoder e = props.var_encoder;
  // Only three components can form a normal. With another size this encoder falls to the last
  // branch and uses the grid.
  if (dims == 3 && e == VarEncoder::Normal) {
    d.form_ = F::VectorNormal;
  } else if (e == VarEncoder::Coord) {
    if (dims == 3) d.form_ = F::Vector3Coord;
  } else if (e != VarEncoder::Simtime && e != VarEncoder::Runetime) {
    const bool raw = d.grid_.raw();
    if (dims == 2) d.form_ = raw ? F::Vector2Raw : F::Vector2Quantized;
    if (dims == 3) d.form_ = raw ? F::Vector3Raw : F::Vector3Quantized;
    if (dims == 4) d.form_ = raw ? F::Vector4Raw : F::Vector4Quantized;
  }
  d.settle();
  return d;
}

FieldDecoder FieldDecoder::float32(const FieldProperties& props, const DecoderContext& context) {
  FieldDecoder d(K::Float32Decoder, F::FloatRaw);
  d.props_ = props;
  d.clock_ = SimulationClock(context.tick_interval);
  // Built once here rather than per value: the grid depends on nothing but the properties.
  d.grid_ = QuantizedFloat(props);
  // Encoders with no scalar meaning, such as Normal or Fixed8, land in the default and use the
  // grid like None.
  switch (props.var_encoder) {
    case VarEncoder::Coord: d.form_ = F::FloatCoord; break;
    case VarEncoder::Simtime: d.form_ = F::FloatSimtime; break;
    case VarEncoder::Runetime: d.form_ = F::FloatRunetime; break;
    default: d.form_ = d.grid_.raw() ? F::FloatRaw : F::FloatQuantized; break;
  }
  d.settle();
  return d;
}

// The var encoder has no say here: the form is raw or quantized by the grid alone, and both forms
// are read and written without consulting props_.var_encoder.
FieldDecoder FieldDecoder::quantized(const FieldProperties& props) {
  FieldDecoder d(K::QuantizedFloatDecoder, F::FloatRaw);
  d.props_ = props;
  d.grid_ = QuantizedFloat(props);
  d.form_ = d.grid_.raw() ? F::FloatRaw : F::FloatQuantized;
  d.settle();
  return d;
}

FieldDecoder FieldDecoder::qangle(const FieldProperties& props) {
  FieldDecoder d(K::QAngleDecoder, F::QAngleCoords);
  d.props_ = props;
  d.dims_ = 3;
  // The named encoders win over bit_count. A plain angle uses fixed-width components when
  // bit_count is set and presence flags with coordinates when it is 0.
  if (props.var_encoder == VarEncoder::QAnglePitchYaw) d.form_ = F::QAnglePitchYaw;
  else if (props.var_encoder == VarEncoder::QAnglePrecise) d.form_ = F::QAnglePrecise;
  else if (props.bit_count != 0) d.form_ = F::QAngleComponents;
  d.settle();
  return d;
}

FieldDecoder FieldDecoder::unsigned64(const FieldProperties& props) {
  FieldDecoder d(K::Unsigned64Decoder, props.var_encoder == VarEncoder::Fixed64 ? F::Fixed64 : F::VarUnsigned64);
  d.props_ = props;
  d.settle();
  return d;
}

// The form goes in through the constructor, which already settles it to 96 bits; dims_ plays no
// part in the width, so no second settle() is needed.
FieldDecoder FieldDecoder::raw_angle() {
  FieldDecoder d(K::QAngleDecoder, F::QAngleRaw);
  d.dims_ = 3;
  return d;
}

// The kind stays VarSigned32 because the decoded count is an int32, even though the wire carries
// no zigzag: 21 reads as 20, and 0 reads as -1.
FieldDecoder FieldDecoder::count_plus_one() { return FieldDecoder(K::VarSigned32, F::CountPlusOne); }

FieldDecoder FieldDecoder::wide_unsigned(bool fixed8) {
  return fixed8 ? FieldDecoder(K::Fixed8Unsigned32, F::Fixed8Wide) : FieldDecoder(K::VarUnsigned32, F::VarUnsignedWide);
}

// Names are compared whole and with case. An unknown one falls through to the last line and is
// read as an unsigned 32-bit integer.
FieldDecoder FieldDecoder::from_field(std::string_view base, const FieldProperties& props,
                                      const DecoderContext& context) {
  // Consulted for the 8-bit types, int64 and the fallback; the 16-bit types and int32 ignore it.
  const bool fixed8 = props.var_encoder == VarEncoder::Fixed8;
  if (base == "bool") return FieldDecoder(K::BoolBit);
  // Reads the same single bit as a bool, but form() lets a caller tell a component's presence from
  // an ordinary flag.
  if (base == "CBodyComponent" || base == "CRenderComponent" || base == "CPhysicsComponent")
    return FieldDecoder(K::BoolBit, F::ComponentBit);
  if (base == "char" || base == "CUtlString" || base == "CUtlSymbolLarge" || base == "CGlobalSymbol")
    return FieldDecoder(K::NulString);
  if (base == "CUtlBinaryBlock") return FieldDecoder(K::BlockString);
  if (base == "int8") return FieldDecoder(fixed8 ? K::Fixed8Signed8 : K::VarSigned8);
  if (base == "uint8" || base == "BloodType") return FieldDecoder(fixed8 ? K::Fixed8Unsigned8 : K::VarUnsigned8);
  // Game ticks and entity indexes are zigzag-coded in the recordings, like int32. A 64-bit
  // signed field is signed too: read unsigned, a negative value would come out huge.
  if (base == "int16") return FieldDecoder(K::VarSigned16);
  if (base == "int32" || base == "GameTick_t" || base == "CEntityIndex") return FieldDecoder(K::VarSigned32);
  if (base == "int64") return FieldDecoder(fixed8 ? K::Fixed8Signed8 : K::VarSigned32);
  if (base == "uint16") return FieldDecoder(K::VarUnsigned16);
  if (base == "uint64" || base == "ResourceId_t" || base == "CStrongHandle" || base == "HeroFacetKey_t")
    return unsigned64(props);
  if (base == "float32" || base == "GameTime_t") return float32(props, context);
  if (base == "CNetworkedQuantizedFloat") return quantized(props);
  // A transform travels as 32 raw bits.
  if (base == "CTransform") return float32({}, context);
  if (base == "Vector" || base == "VectorWS") return vector(props, 3, context);
  if (base == "Vector2D") return vector(props, 2, context);
  if (base == "Vector4D" || base == "Quaternion") return vector(props, 4, context);
  if (base == "QAngle") return qangle(props);
  return FieldDecoder(fixed8 ? K::Fixed8Unsigned32 : K::VarUnsigned32);
}

// Counterpart of component(): each case has to consume exactly what that one reads, with the same
// cap on the runetime width.
void FieldDecoder::skip_component(SliceReader& reader) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: (void)reader.read_coordinate(); return;
    case VarEncoder::Simtime: (void)reader.read_var_u32(); return;
    case VarEncoder::Runetime: reader.skip_bits(props_.bit_count > 32 ? 32 : props_.bit_count); return;
    default: grid_.skip(reader); return;
  }
}

// Selects by var_encoder, not by form_. That works for the quantized vector forms too, because
// vector() gives them only with encoders that reach the default case here.
void FieldDecoder::encode_component(float x, BitstreamWriter& writer) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: writer.write_coordinate(x); return;
    case VarEncoder::Simtime: {
      // Turns seconds back into a tick count. With an interval of 1/64, 1.5 seconds give 96 ticks.
      // Working in double and rounding absorbs the small error of the float seconds, where
      // truncation could land one tick low.
      const double ticks = clock_.rate() != 0.0f
                               ? std::round(static_cast<double>(x) * clock_.rate())
                               : std::round(static_cast<double>(x) / static_cast<double>(clock_.interval()));
      // Converting an out-of-range double to uint32_t is undefined, so both ends are clamped
      // first. The negated comparison also sends NaN to 0.
      uint32_t u = !(ticks > 0.0) ? 0u : ticks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ticks);
      writer.write_var_u32(u);
      return;
    }
    case VarEncoder::Runetime: {
      uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
      writer.write_bits(std::bit_cast<uint32_t>(x), n);
      return;
    }
    default: grid_.encode(x, writer); return;
  }
}

// Serves the pitch/yaw, coordinate and fixed-width forms. Raw and precise angles are read directly
// in decode_to and do not come here.
std::array<float, 3> FieldDecoder::decode_qangle_slow(SliceReader& reader) const {
  const uint32_t n = props_.bit_count;
  switch (form_) {
    case F::QAnglePitchYaw: {
      const uint32_t bits = n > 32 ? 32 : n;
      const float pitch = angle_of(reader.read_bits(bits), bits);
      // Roll is not on the wire in this form, so it is 0 whatever angle was encoded.
      return {pitch, angle_of(reader.read_bits(bits), bits), 0.0f};
    }
    case F::QAngleCoords: return read_qangle_coords(reader);
    default: {
      std::array<float, 3> a{};
      // The uncapped width is passed on, since a component wider than 32 bits carries padding that
      // has to be consumed as well.
      for (auto& c : a) c = read_qangle_component(reader, n);
      return a;
    }
  }
}

void FieldDecoder::encode_qangle(const std::array<float, 3>& a, BitstreamWriter& writer) const {
  const uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
  switch (form_) {
    case F::QAnglePitchYaw:
      writer.write_bits(angle_code(a[0], n), n);
      writer.write_bits(angle_code(a[1], n), n);
      return;
    case F::QAnglePrecise:
      // All three presence flags come before the first code, so the loops cannot be merged, and
      // both must use the same test. {0, 90, 0} gives flags 0, 1, 0 and one code, 23 bits in all.
      // Negative zero compares equal to zero and is left out.
      for (float c : a) writer.write_bit(c != 0.0f);
      for (float c : a)
        if (c != 0.0f) writer.write_bits(precise_angle_code(c), 20);
      return;
    case F::QAngleRaw:
      for (float c : a) writer.write_bits(std::bit_cast<uint32_t>(c), 32);
      return;
    // Same layout as the precise form, with coordinates in place of the 20-bit codes.
    case F::QAngleCoords:
      for (float c : a) writer.write_bit(c != 0.0f);
      for (float c : a)
        if (c != 0.0f) writer.write_coordinate(c);
      return;
    default:
      // Tests the uncapped count, as n has already lost anything above 32. For a bit_count of 40
      // each component is 32 bits of float and 8 of padding, which adds up to the 120 bits
      // settle() computes.
      if (props_.bit_count >= 32) {
        // A raw float per component, then zero bits up to the width (read_qangle_component).
        for (float c : a) {
          writer.write_bits(std::bit_cast<uint32_t>(c), 32);
          // Padding goes out in pieces of at most 32 bits: a bit_count of 100 leaves 68, written
          // as 32, 32 and 4.
          for (uint32_t left = props_.bit_count - 32; left > 0;) {
            const uint32_t chunk = left > 32 ? 32 : left;
            writer.write_bits(0, chunk);
            left -= chunk;
          }
        }
      } else {
        for (float c : a) writer.write_bits(angle_code(c, n), n);
      }
      return;
  }
}

FieldValue FieldDecoder::decode(SliceReader& reader) const {
  FieldValue value;
  decode_into_inline(reader, value);
  return value;
}

void FieldDecoder::decode_into(SliceReader& reader, FieldValue& out) const { decode_into_inline(reader, out); }

void FieldDecoder::skip(SliceReader& reader) const {
  // Raw vectors, bools and unflagged grids end here with a single move; the switch below handles
  // widths that depend on the data.
  if (fixed_bits_ != 0) {
    reader.skip_bits(fixed_bits_);
    return;
  }
  switch (form_) {
    case F::PointerBit:
      // The index follows the flag whether it is set or not, so it is consumed in both cases.
      reader.skip_bits(1);
      (void)reader.read_ubit_var();
      return;
    case F::Text: (void)reader.read_cstring_view(); return;
    // The product is taken in 64 bits. In 32 bits a length of 0x20000000 bytes would wrap to a
    // move of 0.
    case F::Block: reader.skip_bits(uint64_t{reader.read_var_u32()} * 8); return;
    // Sign, width and the plus one affect only the value, not how many bits it takes, so these
    // share one read.
    case F::VarSigned8:
    case F::VarSigned16:
    case F::VarSigned32:
    case F::VarUnsigned8:
    case F::VarUnsigned16:
    case F::VarUnsigned32:
    case F::CountPlusOne:
    case F::FloatSimtime: (void)reader.read_var_u32(); return;
    case F::VarUnsignedWide:
    case F::VarUnsigned64: (void)reader.read_var_u64(); return;
    case F::FloatCoord: (void)reader.read_coordinate(); return;
    // Reached when the grid has flags or a width of 0; other grids were passed by the fixed width
    // above.
    case F::FloatQuantized: grid_.skip(reader); return;
    case F::VectorNormal: (void)reader.read_normal_vec3(); return;
    case F::Vector3Coord:
      for (int i = 0; i < 3; ++i) (void)reader.read_coordinate();
      return;
    case F::Vector2Quantized:
    case F::Vector3Quantized:
    case F::Vector4Quantized: {
      const int n = form_ == F::Vector2Quantized ? 2 : form_ == F::Vector3Quantized ? 3 : 4;
      for (int i = 0; i < n; ++i) grid_.skip(reader);
      return;
    }
    case F::VectorComponents:
      for (unsigned i = 0; i < dims_; ++i) skip_component(reader);
      return;
    case F::QAnglePrecise: (void)read_qangle_precise(reader); return;
    // Pitch/yaw gets here only with a bit_count of 0, and fixed-width components only with one
    // above 0x10000.
    case F::QAnglePitchYaw:
    case F::QAngleCoords:
    case F::QAngleComponents: (void)decode_qangle_slow(reader); return;
    default: {
      // Forms with a fixed width left here only when that width is 0 (an empty runetime).
      return;
    }
  }
}

// Each case extracts and checks the value before its first write, which is what leaves the writer
// untouched on failure. A new case has to keep that order.
Status FieldDecoder::encode(const FieldValue& value, BitstreamWriter& writer) const {
  switch (form_) {
    case F::Bit:
    case F::ComponentBit: {
      VANTORA_ASSIGN_OR_RETURN(bool b, value.strict_bool());
      writer.write_bit(b);
      return ok();
    }
    case F::PointerBit: {
      VANTORA_ASSIGN_OR_RETURN(bool b, value.strict_bool());
      writer.write_bit(b);
      // Decoding drops the index, so there is none to restore and 0 is written. It follows a false
      // flag too, because the reader expects it either way.
      writer.write_ubit_var(0);
      return ok();
    }
    case F::Text: {
      VANTORA_ASSIGN_OR_RETURN(std::string_view s, value.strict_string());
      // A reader would stop at the inner zero and take the remaining bytes for the next field.
      if (s.find('\0') != std::string_view::npos)
        return ParserError::io("string value contains a zero byte and cannot be written as a C string");
      // Exactly 512 bytes still pass; the terminator written below is not counted.
      if (s.size() > kMaxStringBytes)
        return ParserError::io("string value of " + std::to_string(s.size()) + " bytes exceeds the 512-byte limit");
      writer.write_bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
      writer.write_bits(0, 8);
      return ok();
    }
    case F::Block: {
      VANTORA_ASSIGN_OR_RETURN(std::string_view s, value.strict_string());
      // The length prefix marks the end, so a block may contain zero bytes, unlike Text.
      writer.write_var_u32(static_cast<uint32_t>(s.size()));
      writer.write_bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
      return ok();
    }
    case F::Fixed8Signed: {
      VANTORA_ASSIGN_OR_RETURN(int8_t v, value.strict_i8());
      // Going through uint8_t keeps the sign from spreading past the eight bits: -1 is passed as
      // 0xFF.
      writer.write_bits(static_cast<uint8_t>(v), 8);
      return ok();
    }
    case F::Fixed8Unsigned8: {
      VANTORA_ASSIGN_OR_RETURN(uint8_t v, value.strict_u8());
      writer.write_bits(v, 8);
      return ok();
    }
    case F::Fixed8Unsigned32:
    case F::Fixed8Wide: {
      VANTORA_ASSIGN_OR_RETURN(uint32_t v, value.strict_u32());
      // Decoded values of these forms lie between 0 and 255 and pass the mask unchanged; a 300 set
      // by a caller would go out as 44.
      writer.write_bits(v & 0xFFu, 8);
      return ok();
    }
    case F::VarSigned8: {
      VANTORA_ASSIGN_OR_RETURN(int8_t v, value.strict_i8());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case F::VarSigned16: {
      VANTORA_ASSIGN_OR_RETURN(int16_t v, value.strict_i16());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case F::VarSigned32: {
      VANTORA_ASSIGN_OR_RETURN(int32_t v, value.strict_i32());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case F::VarUnsigned8: {
      VANTORA_ASSIGN_OR_RETURN(uint8_t v, value.strict_u8());
      writer.write_var_u32(v);
      return ok();
    }
    case F::VarUnsigned16: {
      VANTORA_ASSIGN_OR_RETURN(uint16_t v, value.strict_u16());
      writer.write_var_u32(v);
      return ok();
    }
    case F::VarUnsigned32:
    case F::VarUnsignedWide: {
      VANTORA_ASSIGN_OR_RETURN(uint32_t v, value.strict_u32());
      writer.write_var_u32(v);
      return ok();
    }
    case F::CountPlusOne: {
      VANTORA_ASSIGN_OR_RETURN(int32_t v, value.strict_i32());
      // The addition is unsigned so that it wraps instead of overflowing: 20 becomes 21, and -1
      // becomes 0.
      writer.write_var_u32(static_cast<uint32_t>(v) + 1u);
      return ok();
    }
    case F::VarUnsigned64:
    case F::Fixed64: {
      VANTORA_ASSIGN_OR_RETURN(uint64_t v, value.strict_u64());
      if (form_ == F::Fixed64) writer.write_bits(v, 64);
      else writer.write_var_u64(v);
      return ok();
    }
    case F::FloatRaw: {
      VANTORA_ASSIGN_OR_RETURN(float f, value.strict_float());
      writer.write_bits(std::bit_cast<uint32_t>(f), 32);
      return ok();
    }
    // float32() picks these forms from the same var_encoder that encode_component switches on, so
    // the two agree.
    case F::FloatCoord:
    case F::FloatSimtime:
    case F::FloatRunetime: {
      VANTORA_ASSIGN_OR_RETURN(float f, value.strict_float());
      encode_component(f, writer);
      return ok();
    }
    case F::FloatQuantized: {
      VANTORA_ASSIGN_OR_RETURN(float f, value.strict_float());
      grid_.encode(f, writer);
      return ok();
    }
    case F::VectorNormal: {
      VANTORA_ASSIGN_OR_RETURN(auto a, vec_of<3>(value));
      // Smallest magnitude that counts as present, about 0.00049. An x or y below it is sent as a
      // cleared flag with no value.
      const float min = std::bit_cast<float>(kMinNormalBits);
      const bool has_x = std::fabs(a[0]) >= min, has_y = std::fabs(a[1]) >= min;
      writer.write_bit(has_x);
      writer.write_bit(has_y);
      if (has_x) writer.write_normal(a[0]);
      if (has_y) writer.write_normal(a[1]);
      // Only the sign of z is sent, not its size. {0.6, 0, -0.8} gives flags 1 and 0, the code for
      // 0.6, then a 1 for the negative z.
      writer.write_bit(a[2] <= -min);
      return ok();
    }
    case F::Vector2Raw:
    case F::Vector3Raw:
    case F::Vector4Raw:
    case F::Vector2Quantized:
    case F::Vector3Quantized:
    case F::Vector4Quantized:
    case F::Vector3Coord:
    case F::VectorComponents: {
      const bool raw = form_ == F::Vector2Raw || form_ == F::Vector3Raw || form_ == F::Vector4Raw;
      // One writer for all these forms: raw ones copy the float's bits, the others follow the var
      // encoder or the grid.
      auto put = [&](float c) {
        if (raw) writer.write_bits(std::bit_cast<uint32_t>(c), 32);
        else encode_component(c, writer);
      };
      // dims_ decides which array length is accepted; anything other than 2 or 4 is treated as
      // three components, as in decode_to.
      if (dims_ == 2) {
        VANTORA_ASSIGN_OR_RETURN(auto a, vec_of<2>(value));
        for (float c : a) put(c);
      } else if (dims_ == 4) {
        VANTORA_ASSIGN_OR_RETURN(auto a, vec_of<4>(value));
        for (float c : a) put(c);
      } else {
        VANTORA_ASSIGN_OR_RETURN(auto a, vec_of<3>(value));
        for (float c : a) put(c);
      }
      return ok();
    }
    case F::QAngleRaw:
    case F::QAnglePitchYaw:
    case F::QAnglePrecise:
    case F::QAngleCoords:
    case F::QAngleComponents: {
      VANTORA_ASSIGN_OR_RETURN(auto a, vec_of<3>(value));
      encode_qangle(a, writer);
      return ok();
    }
  }
  return ok();
}

// Goes by kind and not by wire form, so a clip count shows as "i32" and a "coord" float as "f32".
// Only vectors add their size, such as "[f32; 2]".
std::string FieldDecoder::display() const {
  switch (kind_) {
    case K::BoolBit:
    case K::PointerFlag: return "bool";
    case K::NulString:
    case K::BlockString: return "String";
    case K::Fixed8Signed8: return "i8";
    case K::Fixed8Unsigned8:
    case K::VarUnsigned8: return "u8";
    case K::Fixed8Unsigned32:
    case K::VarUnsigned32: return "u32";
    case K::VarSigned8:
    case K::VarSigned32: return "i32";
    case K::VarSigned16: return "i16";
    case K::VarUnsigned16: return "u16";
    case K::VectorDecoder: return "[f32; " + std::to_string(dims_) + "]";
    case K::Unsigned64Decoder: return "u64";
    case K::Float32Decoder:
    case K::QuantizedFloatDecoder: return "f32";
    case K::QAngleDecoder: return "[f32; 3]";
  }
  return "?";
}

}  // namespace tessel::entity
