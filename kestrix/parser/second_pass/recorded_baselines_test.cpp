// Every instance baseline of the recordings decoded with the module's decoders, compared
// value by value with the demo library's reading of the same bits (both read the paths with
// the one path-list reader): both must read the same values and stop at the same bit.
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/decoder.h"
#include "kestrix/parser/second_pass/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/testing/value_text.h"
#include "tessel/entity/field/field_reader.h"
#include "tessel/entity/field/field_state.h"
#include "tessel/parser/parser.h"

namespace kestrix::second_pass {
namespace {

using first_pass::SendTableField;
using first_pass::SendTableFieldKind;
using first_pass::SendTableSerializer;

// Resolves a path to the decoder of the node it ends at, following polymorphic pointers by
// the type indexes read so far (keyed by the pointer's path).
class PathResolver {
 public:
  // Keeps a reference, so the serializer must outlive the resolver.
  explicit PathResolver(const SendTableSerializer& root) : root_(root) {}

  // Walks one component per level and returns null when the path does not fit the tree. For a path
  // 3, 5, 1 where field 3 is a vector of serializers, 3 picks the vector, 5 is stepped over as the
  // element index and 1 picks the field inside the element.
  const SendTableField* resolve(const FieldPath& p, const Decoder*& decoder) const {
    const std::vector<SendTableField>* fields = &root_.fields;
    const uint64_t last = p.last;
    for (uint64_t d = 0; d <= last; ++d) {
      const size_t i = p.components[d];
      if (i >= fields->size()) return nullptr;
      const SendTableField& f = (*fields)[i];
      switch (f.kind) {
        case SendTableFieldKind::Value:
          if (d != last) return nullptr;
          decoder = &f.field_info.decoder;
          return &f;
        case SendTableFieldKind::Array:
          // Exactly one component, the element index, must follow. The index is not checked
          // against a length, since all elements share one decoder.
          if (d + 1 != last || f.element_node().kind != SendTableFieldKind::Value) return nullptr;
          decoder = &f.element_node().field_info.decoder;
          return &f.element_node();
        case SendTableFieldKind::Vector: {
          // A path that ends here addresses the vector itself, which has its own decoder apart
          // from that of its elements.
          if (d == last) {
            decoder = &f.decoder;
            return &f;
          }
          const SendTableField& e = f.element_node();
          if (e.kind == SendTableFieldKind::Value) {
            if (d + 1 != last) return nullptr;
            decoder = &e.field_info.decoder;
            return &e;
          }
          if (e.kind != SendTableFieldKind::Serializer) return nullptr;
          fields = &e.child().fields;
          ++d;  // the element index
          break;
        }
        case SendTableFieldKind::Serializer: fields = &f.child().fields; break;
        case SendTableFieldKind::Pointer: {
          if (d == last) {
            decoder = &f.decoder;
            return &f;
          }
          // Type 0 is the default child and type n is polymorphic_types[n - 1], so with two listed
          // types 0 to 2 are valid and 3 is refused.
          const uint32_t type = chosen_type(p, d);
          if (type > f.polymorphic_types.size()) return nullptr;
          fields = type == 0 ? &f.child().fields : &f.polymorphic_types[type - 1].fields;
          break;
        }
        case SendTableFieldKind::None: return nullptr;
      }
    }
    // Reached when the path ends on a serializer or on the index of a serializer element, neither
    // of which has a value to decode.
    return nullptr;
  }

  // The key is the pointer's whole path. A type stored for path 4, 2 is found again when 4, 2, 7
  // is resolved, because the lookup at depth 1 cuts that path to 4, 2.
  void choose_type(const FieldPath& p, uint32_t type) { types_[key(p, p.last)] = type; }

 private:
  static std::vector<uint16_t> key(const FieldPath& p, uint64_t depth) {
    return std::vector<uint16_t>(p.components.begin(), p.components.begin() + static_cast<ptrdiff_t>(depth) + 1);
  }
  uint32_t chosen_type(const FieldPath& p, uint64_t depth) const {
    auto it = types_.find(key(p, depth));
    return it == types_.end() ? 0 : it->second;
  }

  const SendTableSerializer& root_;
  std::map<std::vector<uint16_t>, uint32_t> types_;
};

// Both overloads give the same text form, led by a letter for the type, so values of two unrelated
// types compare as strings.
std::string canonical(const Variant& v) { return kestrix::testing::value_text(v); }
std::string canonical(const tessel::entity::FieldValue& v) { return kestrix::testing::value_text(v); }

class RecordedBaselines : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedBaselines, DecodeAsTheLibraryDecodesThem) {
  if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  const std::vector<uint8_t> demo = kestrix::testing::read_file(kestrix::testing::recording_path(GetParam()));
  ParseSettings settings;
  first_pass::FirstPassParser parser(settings);
  auto out = parser.run(demo);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  auto library = tessel::parser::Parser::from_bytes(demo);
  ASSERT_TRUE(library.has_value());
  ASSERT_TRUE(library->run_to_end().has_value());
  const auto& classes = library->context().classes.classes_by_id();

  const FieldPathLookupTable& table = field_path_lookup_table();
  std::vector<FieldPath> paths(8192);
  tessel::entity::FieldReader library_reader;
  size_t values = 0;
  for (const auto& [class_id, blob] : out->baselines) {
    // Guards the indexing by class id on the next lines.
    ASSERT_LT(class_id, classes.size());
    const first_pass::ClassRecord& record = (*out->class_table)[class_id];
    const tessel::entity::Serializer& library_serializer = *classes[class_id]->serializer;
    SCOPED_TRACE(record.name);

    // Two readers run over the same bytes independently. The path list comes first and the values
    // follow it, so both must stand at the same bit before any value is read.
    tessel::stream::SliceReader reader(blob);
    tessel::stream::SliceReader library_bits(blob);
    auto count = read_field_paths(table, reader, paths);
    ASSERT_TRUE(count.has_value()) << count.error().display();
    auto library_count = library_reader.read_paths(library_bits);
    ASSERT_TRUE(library_count.has_value());
    ASSERT_EQ(*count, *library_count);
    ASSERT_EQ(reader.bit_position(), library_bits.bit_position());
    const auto library_paths = library_reader.paths(*library_count);

    // Made anew for each baseline, since the pointer types read in one say nothing about the next.
    PathResolver resolver(record.serializer);
    tessel::entity::FieldState state;
    for (size_t i = 0; i < *count; ++i) {
      const FieldPath& p = paths[i];
      const tessel::stream::FieldPath& q = library_paths[i];
      ASSERT_EQ(p, q);

      const Decoder* decoder = nullptr;
      const SendTableField* node = resolver.resolve(p, decoder);
      ASSERT_NE(node, nullptr) << field_path_debug(p);
      tessel::entity::FieldLookup lookup;
      ASSERT_TRUE(library_serializer.lookup(q, &state, lookup)) << q.display();
      // A copy of the reader takes the value for comparison without moving library_bits.
      // decode_into then reads the same bits again and updates the state, which later lookups are
      // given.
      tessel::stream::SliceReader library_value = library_bits;
      const std::string expected = lookup.pointer_with_types ? "" : canonical(lookup.decoder->decode(library_value));
      ASSERT_TRUE(library_serializer.decode_into(q, library_bits, state).has_value());

      if (decoder->kind == DecoderKind::GameModeRulesDecoder) {
        const PolymorphicPointer ptr = read_polymorphic_pointer(reader);
        // Must happen before the next path is resolved, as paths below this pointer depend on its
        // type. No value is compared here, only the bit position further down.
        resolver.choose_type(p, ptr.type_index);
      } else {
        auto value = decode_field_value(*decoder, reader, out->decode_context());
        ASSERT_TRUE(value.has_value()) << value.error().display();
        if (decoder->kind == DecoderKind::AmmoDecoder) {
          // The library reads clip ammo as a zigzag int32; the wire holds the count + 1 as a
          // plain varint (a Glock's 20 rounds travel as 21), which AmmoDecoder undoes.
          ASSERT_EQ(expected[0], 'i');
          // Redoes the zigzag step to get the wire number back. For 20 rounds the wire holds 21,
          // which the library reads as -11; (-11 << 1) ^ -1 gives 21 again, and less 1 the
          // expected text is "u20".
          const int32_t z = std::stoi(expected.substr(1));
          const uint32_t wire = (static_cast<uint32_t>(z) << 1) ^ static_cast<uint32_t>(z >> 31);
          EXPECT_EQ(canonical(*value), "u" + std::to_string(wire - 1u)) << record.name;
        } else if (!lookup.pointer_with_types) {
          EXPECT_EQ(canonical(*value), expected) << field_path_debug(p) << " " << decoder->debug();
        }
      }
      // Checked after every value, because one decoder reading a bit too many would make all later
      // values wrong and hide where it began.
      ASSERT_EQ(reader.bit_position(), library_bits.bit_position()) << field_path_debug(p) << " " << decoder->debug();
      ++values;
    }
    // Fewer than 8 bits may be left, the padding of the last byte, so the whole baseline was read.
    EXPECT_LT(reader.bits_remaining(), 8u);
  }
  // Keeps a recording that yields few or no baselines from passing without real comparisons.
  EXPECT_GT(values, 1000u);
}

// The recording's name becomes the test's name, so GoogleTest needs the names to be distinct and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedBaselines, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrix::second_pass
