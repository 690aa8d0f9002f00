#include "tessel/entity/field/field_decoder.h"

#include <bit>
#include <cmath>

#include "tessel/entity/field/angle_codes.h"
#include "tessel/text/utf8.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;
using decoder_detail::put;


uint32_t zigzag(int64_t x) { return static_cast<uint32_t>(x >= 0 ? 2 * x : -2 * x - 1); }

ParserError expected_vec(unsigned dims) { return ParserError::io("expected vec" + std::to_string(dims)); }

template <size_t N>
Result<std::array<float, N>> vec_of(const FieldValue& value) {
  if (auto* a = std::get_if<std::array<float, N>>(&value.storage())) return *a;
  return expected_vec(N);
}


constexpr uint32_t kMinNormalBits = 0x3A001002u;  // 1/2047 as a float

}  // namespace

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

FieldDecoder FieldDecoder::vector(const FieldProperties& props, uint8_t dims) {
  FieldDecoder d(FieldDecoderKind::VectorDecoder);
  d.props_ = props;
  d.dims_ = dims;
  d.grid_ = QuantizedFloat(props);
  return d;
}

FieldDecoder FieldDecoder::float32(const FieldProperties& props, const DecoderContext& context) {
  FieldDecoder d(FieldDecoderKind::Float32Decoder);
  d.props_ = props;
  d.clock_ = SimulationClock(context.tick_interval);
  // Built once here rather than per value: the grid depends on nothing but the properties.
  d.grid_ = QuantizedFloat(props);
  return d;
}

FieldDecoder FieldDecoder::quantized(const FieldProperties& props) {
  FieldDecoder d(FieldDecoderKind::QuantizedFloatDecoder);
  d.props_ = props;
  d.grid_ = QuantizedFloat(props);
  return d;
}

FieldDecoder FieldDecoder::qangle(const FieldProperties& props) {
  FieldDecoder d(FieldDecoderKind::QAngleDecoder);
  d.props_ = props;
  d.dims_ = 3;
  return d;
}

FieldDecoder FieldDecoder::unsigned64(const FieldProperties& props) {
  FieldDecoder d(FieldDecoderKind::Unsigned64Decoder);
  d.props_ = props;
  return d;
}

FieldDecoder FieldDecoder::from_field(std::string_view base, const FieldProperties& props,
                                      const DecoderContext& context) {
  using K = FieldDecoderKind;
  const bool fixed8 = props.var_encoder == VarEncoder::Fixed8;
  if (base == "bool" || base == "CBodyComponent" || base == "CRenderComponent" || base == "CPhysicsComponent")
    return FieldDecoder(K::BoolBit);
  if (base == "char" || base == "CUtlString" || base == "CUtlSymbolLarge" || base == "CGlobalSymbol")
    return FieldDecoder(K::NulString);
  if (base == "CUtlBinaryBlock") return FieldDecoder(K::BlockString);
  if (base == "int8") return FieldDecoder(fixed8 ? K::Fixed8Signed8 : K::VarSigned8);
  if (base == "uint8" || base == "BloodType") return FieldDecoder(fixed8 ? K::Fixed8Unsigned8 : K::VarUnsigned8);
  // Game ticks and entity indexes are zigzag-coded in the recordings, like int32.
  if (base == "int16") return FieldDecoder(K::VarSigned16);
  if (base == "int32" || base == "GameTick_t" || base == "CEntityIndex") return FieldDecoder(K::VarSigned32);
  if (base == "uint16") return FieldDecoder(K::VarUnsigned16);
  if (base == "uint64" || base == "ResourceId_t" || base == "CStrongHandle" || base == "HeroFacetKey_t")
    return unsigned64(props);
  if (base == "float32" || base == "GameTime_t") return float32(props, context);
  if (base == "CNetworkedQuantizedFloat") return quantized(props);
  if (base == "Vector" || base == "VectorWS") return vector(props, 3);
  if (base == "Vector2D") return vector(props, 2);
  if (base == "Vector4D" || base == "Quaternion") return vector(props, 4);
  if (base == "QAngle") return qangle(props);
  return FieldDecoder(fixed8 ? K::Fixed8Unsigned32 : K::VarUnsigned32);
}

void FieldDecoder::skip_float(SliceReader& reader) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: (void)reader.read_coordinate(); return;
    case VarEncoder::Simtime: (void)reader.read_var_u32(); return;
    case VarEncoder::Runetime: reader.skip_bits(props_.bit_count > 32 ? 32 : props_.bit_count); return;
    default: grid_.skip(reader); return;
  }
}

void FieldDecoder::encode_float(float x, BitstreamWriter& writer) const {
  switch (props_.var_encoder) {
    case VarEncoder::Coord: writer.write_coordinate(x); return;
    case VarEncoder::Simtime: {
      const double ticks = clock_.rate() != 0.0f
                               ? std::round(static_cast<double>(x) * clock_.rate())
                               : std::round(static_cast<double>(x) / static_cast<double>(clock_.interval()));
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

std::array<float, 3> FieldDecoder::decode_qangle(SliceReader& reader) const {
  const uint32_t n = props_.bit_count;
  if (props_.var_encoder == VarEncoder::QAnglePitchYaw) {
    const uint32_t bits = n > 32 ? 32 : n;
    const float pitch = angle_of(reader.read_bits(bits), bits);
    return {pitch, angle_of(reader.read_bits(bits), bits), 0.0f};
  }
  if (props_.var_encoder == VarEncoder::QAnglePrecise) return read_qangle_precise(reader);
  if (n == 0) return read_qangle_coords(reader);
  std::array<float, 3> a{};
  for (auto& c : a) c = read_qangle_component(reader, n);
  return a;
}

void FieldDecoder::encode_qangle(const std::array<float, 3>& a, BitstreamWriter& writer) const {
  const uint32_t n = props_.bit_count > 32 ? 32 : props_.bit_count;
  if (props_.var_encoder == VarEncoder::QAnglePitchYaw) {
    writer.write_bits(angle_code(a[0], n), n);
    writer.write_bits(angle_code(a[1], n), n);
  } else if (props_.var_encoder == VarEncoder::QAnglePrecise) {
    for (float c : a) writer.write_bit(c != 0.0f);
    for (float c : a)
      if (c != 0.0f) writer.write_bits(precise_angle_code(c), 20);
  } else if (props_.bit_count >= 32) {
    // A raw float per component, then zero bits up to the width (read_qangle_component).
    for (float c : a) {
      writer.write_bits(std::bit_cast<uint32_t>(c), 32);
      for (uint32_t left = props_.bit_count - 32; left > 0;) {
        const uint32_t chunk = left > 32 ? 32 : left;
        writer.write_bits(0, chunk);
        left -= chunk;
      }
    }
  } else if (n != 0) {
    for (float c : a) writer.write_bits(angle_code(c, n), n);
  } else {
    for (float c : a) writer.write_bit(c != 0.0f);
    for (float c : a)
      if (c != 0.0f) writer.write_coordinate(c);
  }
}

FieldValue FieldDecoder::decode(SliceReader& reader) const {
  using K = FieldDecoderKind;
  switch (kind_) {
    case K::BoolBit: return FieldValue(reader.read_bool());
    case K::NulString: return FieldValue(reader.read_cstring());
    case K::BlockString: {
      std::string text;
      uint32_t count = 0;
      if (!read_block_text(reader, text, count)) reader.set_overflowed();
      return FieldValue(std::move(text));
    }
    case K::Fixed8Signed8: return FieldValue(static_cast<int8_t>(reader.read_bits(8)));
    case K::Fixed8Unsigned8: return FieldValue(static_cast<uint8_t>(reader.read_bits(8)));
    case K::Fixed8Unsigned32: return FieldValue(static_cast<uint32_t>(reader.read_bits(8)));
    case K::VarSigned8: return FieldValue(static_cast<int8_t>(decoder_detail::unzigzag(reader.read_var_u32())));
    case K::VarSigned16: return FieldValue(static_cast<int16_t>(decoder_detail::unzigzag(reader.read_var_u32())));
    case K::VarSigned32: return FieldValue(decoder_detail::unzigzag(reader.read_var_u32()));
    case K::VarUnsigned8: return FieldValue(static_cast<uint8_t>(reader.read_var_u32()));
    case K::VarUnsigned16: return FieldValue(static_cast<uint16_t>(reader.read_var_u32()));
    case K::VarUnsigned32: return FieldValue(reader.read_var_u32());
    case K::VectorDecoder: {
      if (dims_ == 3 && props_.var_encoder == VarEncoder::Normal) return FieldValue(reader.read_normal_vec3());
      if (dims_ == 2) return FieldValue(std::array<float, 2>{decode_float(reader), decode_float(reader)});
      if (dims_ == 4) {
        std::array<float, 4> a{};
        for (auto& c : a) c = decode_float(reader);
        return FieldValue(a);
      }
      std::array<float, 3> a{};
      for (auto& c : a) c = decode_float(reader);
      return FieldValue(a);
    }
    case K::Unsigned64Decoder:
      return FieldValue(props_.var_encoder == VarEncoder::Fixed64 ? reader.read_bits(64) : reader.read_var_u64());
    case K::Float32Decoder: return FieldValue(decode_float(reader));
    case K::QuantizedFloatDecoder: return FieldValue(grid_.decode(reader));
    case K::QAngleDecoder: return FieldValue(decode_qangle(reader));
    case K::PointerFlag: {
      bool flag = reader.read_bool();
      (void)reader.read_ubit_var();
      return FieldValue(flag);
    }
  }
  return FieldValue();
}

// Out of line: the text cases need registers and calls the number cases do not, which would
// make every value pay for saving them.
void FieldDecoder::decode_text_into(SliceReader& reader, FieldValue& out) const {
  if (kind_ == FieldDecoderKind::BlockString) {
    out = decode(reader);
    return;
  }
  const std::string_view raw = reader.read_cstring_view();
  if (auto* held = std::get_if<std::string>(&out.storage())) {
    held->clear();
    text::append_utf8_lossy(raw, *held);
  } else {
    out.storage().emplace<std::string>(text::utf8_lossy(raw));
  }
}

void FieldDecoder::decode_into(SliceReader& reader, FieldValue& out) const { decode_into_inline(reader, out); }

void FieldDecoder::skip(SliceReader& reader) const {
  using K = FieldDecoderKind;
  switch (kind_) {
    case K::BoolBit: reader.skip_bits(1); return;
    case K::NulString: (void)reader.read_cstring_view(); return;
    case K::BlockString: reader.skip_bits(uint64_t{reader.read_var_u32()} * 8); return;
    case K::Fixed8Signed8:
    case K::Fixed8Unsigned8:
    case K::Fixed8Unsigned32: reader.skip_bits(8); return;
    case K::VarSigned8:
    case K::VarSigned16:
    case K::VarSigned32:
    case K::VarUnsigned8:
    case K::VarUnsigned16:
    case K::VarUnsigned32: (void)reader.read_var_u32(); return;
    case K::VectorDecoder:
      if (dims_ == 3 && props_.var_encoder == VarEncoder::Normal) {
        (void)reader.read_normal_vec3();
        return;
      }
      for (unsigned i = 0; i < dims_; ++i) skip_float(reader);
      return;
    case K::Unsigned64Decoder:
      if (props_.var_encoder == VarEncoder::Fixed64) reader.skip_bits(64);
      else (void)reader.read_var_u64();
      return;
    case K::Float32Decoder: skip_float(reader); return;
    case K::QuantizedFloatDecoder: grid_.skip(reader); return;
    case K::QAngleDecoder: (void)decode_qangle(reader); return;
    case K::PointerFlag:
      reader.skip_bits(1);
      (void)reader.read_ubit_var();
      return;
  }
}

Status FieldDecoder::encode(const FieldValue& value, BitstreamWriter& writer) const {
  using K = FieldDecoderKind;
  switch (kind_) {
    case K::BoolBit: {
      TESSEL_ASSIGN_OR_RETURN(bool b, value.strict_bool());
      writer.write_bit(b);
      return ok();
    }
    case K::NulString: {
      TESSEL_ASSIGN_OR_RETURN(std::string_view s, value.strict_string());
      if (s.find('\0') != std::string_view::npos)
        return ParserError::io("string value contains a zero byte and cannot be written as a C string");
      if (s.size() > kMaxStringBytes)
        return ParserError::io("string value of " + std::to_string(s.size()) + " bytes exceeds the 512-byte limit");
      writer.write_bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
      writer.write_bits(0, 8);
      return ok();
    }
    case K::BlockString: {
      TESSEL_ASSIGN_OR_RETURN(std::string_view s, value.strict_string());
      writer.write_var_u32(static_cast<uint32_t>(s.size()));
      writer.write_bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
      return ok();
    }
    case K::Fixed8Signed8: {
      TESSEL_ASSIGN_OR_RETURN(int8_t v, value.strict_i8());
      writer.write_bits(static_cast<uint8_t>(v), 8);
      return ok();
    }
    case K::Fixed8Unsigned8: {
      TESSEL_ASSIGN_OR_RETURN(uint8_t v, value.strict_u8());
      writer.write_bits(v, 8);
      return ok();
    }
    case K::Fixed8Unsigned32: {
      TESSEL_ASSIGN_OR_RETURN(uint32_t v, value.strict_u32());
      writer.write_bits(v & 0xFFu, 8);
      return ok();
    }
    case K::VarSigned8: {
      TESSEL_ASSIGN_OR_RETURN(int8_t v, value.strict_i8());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case K::VarSigned16: {
      TESSEL_ASSIGN_OR_RETURN(int16_t v, value.strict_i16());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case K::VarSigned32: {
      TESSEL_ASSIGN_OR_RETURN(int32_t v, value.strict_i32());
      writer.write_var_u32(zigzag(v));
      return ok();
    }
    case K::VarUnsigned8: {
      TESSEL_ASSIGN_OR_RETURN(uint8_t v, value.strict_u8());
      writer.write_var_u32(v);
      return ok();
    }
    case K::VarUnsigned16: {
      TESSEL_ASSIGN_OR_RETURN(uint16_t v, value.strict_u16());
      writer.write_var_u32(v);
      return ok();
    }
    case K::VarUnsigned32: {
      TESSEL_ASSIGN_OR_RETURN(uint32_t v, value.strict_u32());
      writer.write_var_u32(v);
      return ok();
    }
    case K::VectorDecoder: {
      if (dims_ == 2) {
        TESSEL_ASSIGN_OR_RETURN(auto a, vec_of<2>(value));
        for (float c : a) encode_float(c, writer);
      } else if (dims_ == 4) {
        TESSEL_ASSIGN_OR_RETURN(auto a, vec_of<4>(value));
        for (float c : a) encode_float(c, writer);
      } else {
        TESSEL_ASSIGN_OR_RETURN(auto a, vec_of<3>(value));
        if (props_.var_encoder == VarEncoder::Normal) {
          const float min = std::bit_cast<float>(kMinNormalBits);
          const bool has_x = std::fabs(a[0]) >= min, has_y = std::fabs(a[1]) >= min;
          writer.write_bit(has_x);
          writer.write_bit(has_y);
          if (has_x) writer.write_normal(a[0]);
          if (has_y) writer.write_normal(a[1]);
          writer.write_bit(a[2] <= -min);
        } else {
          for (float c : a) encode_float(c, writer);
        }
      }
      return ok();
    }
    case K::Unsigned64Decoder: {
      TESSEL_ASSIGN_OR_RETURN(uint64_t v, value.strict_u64());
      if (props_.var_encoder == VarEncoder::Fixed64) writer.write_bits(v, 64);
      else writer.write_var_u64(v);
      return ok();
    }
    case K::Float32Decoder: {
      TESSEL_ASSIGN_OR_RETURN(float f, value.strict_float());
      encode_float(f, writer);
      return ok();
    }
    case K::QuantizedFloatDecoder: {
      TESSEL_ASSIGN_OR_RETURN(float f, value.strict_float());
      grid_.encode(f, writer);
      return ok();
    }
    case K::QAngleDecoder: {
      TESSEL_ASSIGN_OR_RETURN(auto a, vec_of<3>(value));
      encode_qangle(a, writer);
      return ok();
    }
    case K::PointerFlag: {
      TESSEL_ASSIGN_OR_RETURN(bool b, value.strict_bool());
      writer.write_bit(b);
      writer.write_ubit_var(0);
      return ok();
    }
  }
  return ok();
}

std::string FieldDecoder::display() const {
  using K = FieldDecoderKind;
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
