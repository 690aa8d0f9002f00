// Arbitrary bytes as one entity update: the field-path list, then one value per path with a
// value decoder chosen from the input among every wire form. Reading must end in values or an
// error, never a crash; the list reader's two entry points (the library's field reader and
// the second pass) must agree on the paths or on failing, and the one value decoder read into
// the library's values, into the second pass's and skipped must consume the same bits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/second_pass/fields/decoder_inl.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "tessel/entity/field/decoder_choice.h"
#include "tessel/entity/field/field_reader.h"

namespace {

// The inputs for choosing one decoder: base is the type name passed on its own, the others fill
// the field description. An empty encoder means the field has none.
struct Choice {
  const char* name;
  const char* encoder;
  const char* base;
  uint32_t bits;
  float low;
  float high;
  uint32_t flags;
};

// One field of every wire form the choice gives.
const std::vector<tessel::entity::FieldDecoder>& decoders() {
  // Built on the first call and kept, because the fuzzer calls the entry point very many times.
  static const std::vector<tessel::entity::FieldDecoder> all = [] {
    // The variable name is part of the choice, so a few types appear again under particular names;
    // "m_x" is the plain one. There are 38 entries, and their order decides which decoder a given
    // input reaches, so inserting one changes what saved inputs exercise.
    const Choice choices[] = {
        {"m_x", "", "bool", 0, 0, 0, 0},
        {"m_x", "", "CBodyComponent", 0, 0, 0, 0},
        {"m_pGameModeRules", "", "CCSGameModeRules", 0, 0, 0, 0},
        {"m_x", "", "CUtlString", 0, 0, 0, 0},
        {"m_x", "", "CUtlBinaryBlock", 0, 0, 0, 0},
        {"m_x", "fixed8", "int8", 0, 0, 0, 0},
        {"m_x", "fixed8", "uint8", 0, 0, 0, 0},
        {"m_x", "fixed8", "uint32", 0, 0, 0, 0},
        {"m_x", "fixed8", "MoveType_t", 0, 0, 0, 0},
        {"m_x", "", "int8", 0, 0, 0, 0},
        {"m_x", "", "int16", 0, 0, 0, 0},
        {"m_x", "", "int32", 0, 0, 0, 0},
        {"m_x", "", "uint8", 0, 0, 0, 0},
        {"m_x", "", "uint16", 0, 0, 0, 0},
        {"m_x", "", "uint32", 0, 0, 0, 0},
        {"m_x", "", "MoveType_t", 0, 0, 0, 0},
        {"m_iClip1", "", "int32", 0, 0, 0, 0},
        {"m_x", "", "uint64", 0, 0, 0, 0},
        {"m_x", "fixed64", "uint64", 0, 0, 0, 0},
        {"m_x", "", "float32", 32, 0, 0, 0},
        {"m_x", "coord", "float32", 0, 0, 0, 0},
        {"m_flSimulationTime", "", "float32", 0, 0, 0, 0},
        {"m_flRuneTime", "", "float32", 20, 0, 0, 0},
        {"m_x", "", "float32", 10, -1, 1, 1 | 2 | 4},
        {"m_x", "normal", "Vector", 0, 0, 0, 0},
        {"m_x", "", "Vector2D", 32, 0, 0, 0},
        {"m_x", "", "Vector2D", 12, 0, 100, 0},
        {"m_x", "", "Vector", 0, 0, 0, 0},
        {"m_x", "coord", "Vector", 0, 0, 0, 0},
        {"m_x", "", "Vector", 18, -4096, 4096, 4},
        {"m_x", "", "Quaternion", 0, 0, 0, 0},
        {"m_x", "", "Vector4D", 8, 0, 1, 0},
        {"m_x", "coord", "Vector2D", 0, 0, 0, 0},
        {"m_angEyeAngles", "", "QAngle", 0, 0, 0, 0},
        {"m_x", "qangle_pitch_yaw", "QAngle", 16, 0, 0, 0},
        {"m_x", "qangle_precise", "QAngle", 0, 0, 0, 0},
        {"m_x", "", "QAngle", 0, 0, 0, 0},
        {"m_x", "", "QAngle", 40, 0, 0, 0},
    };
    std::vector<tessel::entity::FieldDecoder> out;
    for (const Choice& c : choices) {
      tessel::entity::FieldDescription f;
      f.var_name = c.name;
      if (*c.encoder != '\0') f.encoder = c.encoder;
      f.bit_count = c.bits;
      f.low_value = c.low;
      f.high_value = c.high;
      f.encode_flags = c.flags;
      out.push_back(tessel::entity::choose_value_decoder(f, c.base, {}));
    }
    return out;
  }();
  return all;
}

}  // namespace

// The first byte shifts the choice of decoders and the rest is the bit stream. Both list readers
// run over it first, then each path has one value decoded twice and skipped once. A disagreement
// traps, so the fuzzer reports it as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Kept between calls to avoid allocating each time. Old paths stay in it, so only the first
  // *count entries are valid.
  static std::vector<kestrix::second_pass::FieldPath> paths(8192);
  static tessel::entity::FieldReader library;
  const uint8_t selector = data[0];
  tessel::stream::SliceReader reader(data + 1, size - 1);
  tessel::stream::SliceReader library_bits(data + 1, size - 1);
  auto count = kestrix::second_pass::read_field_paths(kestrix::second_pass::field_path_lookup_table(), reader, paths);
  auto library_count = library.read_paths(library_bits);
  if (count.has_value() != library_count.has_value()) __builtin_trap();
  // Both readers failed here, which is an accepted outcome.
  if (!count.has_value()) return 0;
  // Equal positions matter as much as equal counts, since the values start right after the list
  // and both sides must start on the same bit.
  if (*count != *library_count || reader.bit_position() != library_bits.bit_position()) __builtin_trap();
  const auto library_paths = library.paths(*library_count);
  const auto& all = decoders();
  tessel::entity::FieldValue library_value;
  kestrix::second_pass::Variant module_value;
  for (size_t i = 0; i < *count; ++i) {
    const auto& p = paths[i];
    // The highest valid index is 6, so a path has at most seven components.
    if (p.last > 6 || !(p == library_paths[i])) __builtin_trap();
    // With selector 40 and a first component of 3, 43 % 38 = 5 picks the "fixed8" int8 entry. The
    // cast makes the sum unsigned, so the index cannot be negative.
    const tessel::entity::FieldDecoder& d = all[(selector + static_cast<uint32_t>(p.components[0])) % all.size()];
    // The copy must be taken before decoding, so that skipping starts at the same bit as the
    // value.
    tessel::stream::SliceReader skipped = library_bits;
    d.decode_into(library_bits, library_value);
    d.skip(skipped);
    kestrix::DemoParserError error(kestrix::ErrorKind::FieldNoDecoder);
    const bool decoded = kestrix::second_pass::decode_value_inline(d, reader, module_value, &error) ==
                         kestrix::second_pass::DecodeStatus::Decoded;
    // After a failed decode the positions need not match, so the values that follow could not be
    // compared.
    if (!decoded) break;
    if (reader.bit_position() != library_bits.bit_position()) __builtin_trap();
    // Skipping is compared only while the library's reader is still good; once it has failed, its
    // position proves nothing about the length of the value.
    if (library_bits.ok() && skipped.bit_position() != library_bits.bit_position()) __builtin_trap();
  }
  return 0;
}
