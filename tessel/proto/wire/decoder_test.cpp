/*
 * Runs wire bytes built by hand through decode, merge_message or scan_message and compares the
 * resulting fields, the error text, or the bytes that encode gives back. AllKinds covers the value
 * kinds and deep nesting, while the game's own messages supply realistic tables. malformed_cases
 * and nested feed both the decoder and the scan tests, which holds the two readers to the same
 * refusals. Decoded text is a view into its input, so the builder stays in a named variable
 * wherever text is read afterwards.
 */
#include "tessel/proto/wire/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/any_message.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace tessel::proto {
namespace {

using wire::WireType;
using wire::testing::WireBuilder;

// A message with every value kind and a self-reference, to reach what the game's own
// messages do not use (sfixed, double, sint64) and to nest without limit.
struct AllKinds {
  std::optional<int32_t> i32;
  std::optional<int64_t> i64;
  std::optional<uint32_t> u32;
  std::optional<uint64_t> u64;
  std::optional<int32_t> s32;
  std::optional<int64_t> s64;
  std::optional<bool> b;
  std::optional<int32_t> e;
  std::optional<uint32_t> f32;
  std::optional<uint64_t> f64;
  std::optional<int32_t> sf32;
  std::optional<int64_t> sf64;
  std::optional<float> flt;
  std::optional<double> dbl;
  std::optional<wire::ProtoBytes> str;
  std::optional<wire::ProtoBytes> byt;
  // A vector may hold the type it is a member of while that type is still incomplete;
  // std::optional<AllKinds> could not. Being repeated, it gains one element per occurrence on the
  // wire, so a chain of single children gives any depth.
  std::vector<AllKinds> child;
  wire::UnknownFields unknown_fields;
  // Defined after the field list, which takes pointers to members and so needs the finished
  // struct.
  static const wire::MessageTable kTable;
};

using wire::FieldKind;
// The numbers rise, and the encoder writes known fields in table order, so a round trip gives
// equal bytes when the input is in the same order. Going from 15 to 16 also crosses from one-byte
// to two-byte keys: 15 << 3 is 120, 16 << 3 is 128.
constexpr wire::FieldInfo kAllKindsFields[] = {
    wire::field<&AllKinds::i32, FieldKind::Int32>(1, "i32"),
    wire::field<&AllKinds::i64, FieldKind::Int64>(2, "i64"),
    wire::field<&AllKinds::u32, FieldKind::Uint32>(3, "u32"),
    wire::field<&AllKinds::u64, FieldKind::Uint64>(4, "u64"),
    wire::field<&AllKinds::s32, FieldKind::Sint32>(5, "s32"),
    wire::field<&AllKinds::s64, FieldKind::Sint64>(6, "s64"),
    wire::field<&AllKinds::b, FieldKind::Bool>(7, "b"),
    wire::field<&AllKinds::e, FieldKind::Enum>(8, "e"),
    wire::field<&AllKinds::f32, FieldKind::Fixed32>(9, "f32"),
    wire::field<&AllKinds::f64, FieldKind::Fixed64>(10, "f64"),
    wire::field<&AllKinds::sf32, FieldKind::Sfixed32>(11, "sf32"),
    wire::field<&AllKinds::sf64, FieldKind::Sfixed64>(12, "sf64"),
    wire::field<&AllKinds::flt, FieldKind::Float>(13, "flt"),
    wire::field<&AllKinds::dbl, FieldKind::Double>(14, "dbl"),
    wire::field<&AllKinds::str, FieldKind::String>(15, "str"),
    wire::field<&AllKinds::byt, FieldKind::Bytes>(16, "byt"),
    wire::message_field<&AllKinds::child>(17, "child"),
};
// constinit makes the compiler reject a table that would need building at run time, so it is ready
// before any test code runs.
constinit const wire::MessageTable AllKinds::kTable = wire::make_table<AllKinds>("AllKinds", kAllKindsFields);

// Decodes with nothing but a table, so cases for different message types can share one list. A
// decode that succeeds returns "(decoded)", which matches no expected error and therefore shows up
// as a mismatch in the caller's comparison.
std::string decode_error(std::span<const uint8_t> bytes, const wire::MessageTable& table) {
  wire::AnyMessage message(table);
  Status s = message.decode(bytes);
  if (s.has_value()) return "(decoded)";
  EXPECT_EQ(s.error().kind(), ErrorKind::ProtobufDecode);
  return s.error().display();
}

TEST(DecoderTest, EveryKindDecodesAndReencodesExactly) {
  uint64_t dbl_bits;
  double dbl = -2.5;
  // The builder takes fixed64 values as raw bits, so the double's own bit pattern is copied out:
  // -2.5 becomes 0xc004000000000000.
  std::memcpy(&dbl_bits, &dbl, 8);
  WireBuilder in;
  // Fields are added in ascending number order because the last check compares the re-encoded
  // bytes with this input.
  in.uint(1, static_cast<uint64_t>(int64_t{-7}))  // negative int32: 10-byte sign extension
      .uint(2, static_cast<uint64_t>(INT64_MIN))
      .uint(3, 4000000000u)
      .uint(4, UINT64_MAX)
      .uint(5, 3)  // zigzag -2
      .uint(6, 1)  // zigzag -1
      .uint(7, 1)
      .uint(8, 5)
      .fixed32(9, 0xdeadbeef)
      .fixed64(10, 0x0123456789abcdefull)
      .fixed32(11, 0xfffffffe)
      .fixed64(12, 0xfffffffffffffffdull)
      .floating(13, 1.5f)
      .fixed64(14, dbl_bits)
      .bytes(15, "na\xffme")  // not UTF-8: accepted as the game accepts it
      .bytes(16, std::string_view("\0\1", 2));
  AllKinds m;
  ASSERT_TRUE(decode(in.span(), m).has_value());
  EXPECT_EQ(m.i32, -7);
  EXPECT_EQ(m.i64, INT64_MIN);
  EXPECT_EQ(m.u32, 4000000000u);
  EXPECT_EQ(m.u64, UINT64_MAX);
  // Zigzag keeps the sign in the lowest bit: 3 gives (3 >> 1) ^ -1, which is -2. The sfixed fields
  // below skip that step and hold plain two's complement, so 0xfffffffe is also -2.
  EXPECT_EQ(m.s32, -2);
  EXPECT_EQ(m.s64, -1);
  EXPECT_EQ(m.b, true);
  EXPECT_EQ(m.e, 5);
  EXPECT_EQ(m.f32, 0xdeadbeefu);
  EXPECT_EQ(m.f64, 0x0123456789abcdefull);
  EXPECT_EQ(m.sf32, -2);
  EXPECT_EQ(m.sf64, -3);
  EXPECT_EQ(m.flt, 1.5f);
  EXPECT_EQ(m.dbl, -2.5);
  EXPECT_EQ(m.str->view(), "na\xffme");
  EXPECT_EQ(m.byt->size(), 2u);
  EXPECT_FALSE(m.str->is_owned());  // a view into the input
  const std::string_view input(reinterpret_cast<const char*>(in.data().data()), in.data().size());
  // Comparing addresses, not text, shows that nothing was copied: the view must start at the very
  // byte of the input where the string lies.
  EXPECT_EQ(m.str->view().data(), input.data() + input.find("na\xffme"));
  EXPECT_EQ(encode(m), in.data());
}

TEST(DecoderTest, PresenceFollowsTheWireNotTheValue) {
  // userid present with value 0, steamid absent: only the first is re-encoded.
  WireBuilder in;
  // Both fields carry their type's default, an empty string and 0, so a decoder that judged
  // presence by value would lose them.
  in.bytes(1, "").uint(3, 0);
  CMsgPlayerInfo info;
  ASSERT_TRUE(decode(in.span(), info).has_value());
  ASSERT_TRUE(info.name.has_value());
  EXPECT_TRUE(info.name->empty());
  EXPECT_EQ(info.userid, 0);
  EXPECT_FALSE(info.steamid.has_value());
  EXPECT_FALSE(info.xuid.has_value());
  EXPECT_EQ(encode(info), in.data());

  // Clearing the optional is what removes a field from the output; assigning 0 would still write
  // it.
  info.userid.reset();
  EXPECT_EQ(encode(info), WireBuilder().bytes(1, "").data());
}

TEST(DecoderTest, LaterScalarWinsAndRepeatedMessagesAppendInOrder) {
  WireBuilder in;
  // Two occurrences of an optional field share one slot, so 9 overwrites 5 without an error.
  in.uint(1, 5).uint(1, 9);
  CNetMsgTick tick;
  ASSERT_TRUE(decode(in.span(), tick).has_value());
  EXPECT_EQ(tick.tick, 9u);

  WireBuilder classes;
  // The same field number twice on a repeated message gives two elements, and their order must
  // survive for the re-encoding to match.
  classes.message(1, WireBuilder().uint(1, 1).bytes(2, "CWorld"))
      .message(1, WireBuilder().uint(1, 2).bytes(2, "CCSPlayerPawn"));
  CDemoClassInfo info;
  ASSERT_TRUE(decode(classes.span(), info).has_value());
  ASSERT_EQ(info.classes.size(), 2u);
  EXPECT_EQ(info.classes[0].network_name->view(), "CWorld");
  EXPECT_EQ(info.classes[1].class_id, 2);
  EXPECT_EQ(encode(info), classes.data());
}

// One bad input, the table to read it with, and the exact error text. The table is held by
// reference, so it must be one with static lifetime, as the kTable members are.
struct MalformedCase {
  const char* name;
  WireBuilder input;
  const wire::MessageTable& table;
  const char* expected;
};

// Input every reading of a message refuses, with the decoder's text for it.
std::vector<MalformedCase> malformed_cases() {
  // The prefix promises 9 bytes but one follows. The enclosing messages get correct lengths from
  // the builder, so the first thing wrong is the innermost string.
  const WireBuilder truncated_str = WireBuilder().key(1, WireType::LengthDelimited).varint(9).raw({'a'});
  // The path is field 1, field 1, field 2, field 1, with a valid string before the last step to
  // show that fields already read leave no mark in the trail.
  const WireBuilder deep = WireBuilder().message(
      1, WireBuilder().message(1, WireBuilder().bytes(1, "t").message(2, truncated_str)));
  // Byte 0x00 is a key with field number 0 and wire type 0. It sits in field 2, so the trail has
  // one step, for the enclosing field.
  const WireBuilder zero_in_packet = WireBuilder().message(2, WireBuilder().raw({0x00, 0x01}));

  // A failure in a known field's value ends the trail with that field; one in a key, or in an
  // unknown field, adds no step. Keys are number << 3 | wire type, so 0x08 is field 1 as a varint
  // and 0x0e is field 1 with type 6. The bytes 80 80 80 80 10 give 2^32, hence field number 2^29,
  // one more than 29 bits hold. A tenth varint byte supplies just bit 63, so 0x02 there overflows.
  // The packed run ends on 0x80, which promises another byte inside a length already used up.
  return {
      {"three nested levels", deep, CDemoFullPacket::kTable,
       "failed to decode Protobuf message: CDemoFullPacket.string_table: CDemoStringTables.tables: "
       "CDemoStringTables.table_t.items: CDemoStringTables.items_t.str: truncated"},
      {"field number 0 inside a nested message", zero_in_packet, CDemoFullPacket::kTable,
       "failed to decode Protobuf message: CDemoFullPacket.packet: field number 0"},
      {"field number 0 at the top", WireBuilder().raw({0x00}), CDemoPacket::kTable,
       "failed to decode Protobuf message: field number 0"},
      {"field number 0 with wire type 2", WireBuilder().raw({0x02, 0x00}), CDemoPacket::kTable,
       "failed to decode Protobuf message: field number 0"},
      {"eleven-byte varint value", WireBuilder().raw({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
       CNetMsgTick::kTable, "failed to decode Protobuf message: CNETMsg_Tick.tick: invalid varint"},
      {"tenth varint byte above 1", WireBuilder().raw({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
       CNetMsgTick::kTable, "failed to decode Protobuf message: CNETMsg_Tick.tick: invalid varint"},
      {"over-long tag varint", WireBuilder().raw({0x88, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
       CNetMsgTick::kTable, "failed to decode Protobuf message: invalid varint"},
      {"value cut inside a varint", WireBuilder().raw({0x08, 0x80}), CNetMsgTick::kTable,
       "failed to decode Protobuf message: CNETMsg_Tick.tick: truncated"},
      {"fixed64 cut short", WireBuilder().key(2, WireType::Fixed64).raw({1, 2, 3}), CMsgPlayerInfo::kTable,
       "failed to decode Protobuf message: CMsgPlayerInfo.xuid: truncated"},
      {"length past the end", WireBuilder().key(3, WireType::LengthDelimited).varint(4).raw({1}),
       CDemoPacket::kTable, "failed to decode Protobuf message: CDemoPacket.data: truncated"},
      {"string sent as varint", WireBuilder().uint(1, 3), CMsgPlayerInfo::kTable,
       "failed to decode Protobuf message: CMsgPlayerInfo.name: wrong wire type"},
      {"message sent as fixed32", WireBuilder().fixed32(2, 0), CDemoFullPacket::kTable,
       "failed to decode Protobuf message: CDemoFullPacket.packet: wrong wire type"},
      {"wire type 6", WireBuilder().raw({0x0e}), CDemoPacket::kTable,
       "failed to decode Protobuf message: invalid wire type"},
      {"wire type 7", WireBuilder().raw({0x0f}), CDemoPacket::kTable,
       "failed to decode Protobuf message: invalid wire type"},
      {"group start", WireBuilder().raw({0x0b, 0x0c}), CDemoPacket::kTable,
       "failed to decode Protobuf message: invalid wire type"},
      {"field number beyond 29 bits", WireBuilder().raw({0x80, 0x80, 0x80, 0x80, 0x10, 0x00}), CDemoPacket::kTable,
       "failed to decode Protobuf message: field number too large"},
      {"unknown field cut short", WireBuilder().key(9, WireType::LengthDelimited).varint(3), CDemoPacket::kTable,
       "failed to decode Protobuf message: truncated"},
      {"packed run with a cut varint", WireBuilder().key(22, WireType::LengthDelimited).varint(2).raw({0x02, 0x80}),
       CSvcMsgPacketEntities::kTable, "failed to decode Protobuf message: CSVCMsg_PacketEntities.cmd_recv_status: truncated"},
  };
}

TEST(DecoderTest, ErrorsNameEveryStepDownToTheFailingField) {
  for (const MalformedCase& c : malformed_cases()) {
    // The cases share one loop, so the trace is what tells a failing report which input it came
    // from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_error(c.input.span(), c.table), c.expected);
  }
}

// Builds a chain of `levels` messages, counting the outermost: nested(1) is a lone scalar, and
// nested(3) wraps it twice. Wrapping goes from the inside out because a length prefix needs its
// finished content.
WireBuilder nested(int levels) {
  WireBuilder b;
  b.uint(1, 1);
  for (int i = 1; i < levels; ++i) b = WireBuilder().message(17, b);
  return b;
}

TEST(DecoderTest, NestingIsCappedAtTheLimit) {
  AllKinds m;
  ASSERT_TRUE(decode(nested(wire::kMaxNestingDepth).span(), m).has_value());
  // The input was a temporary and is gone by now. Reading m is still valid because these messages
  // hold no strings, bytes or unknown fields that would borrow from it.
  EXPECT_EQ(encode(m), nested(wire::kMaxNestingDepth).data());

  std::string expected = "failed to decode Protobuf message: ";
  // The message at level 101 is the one refused, and it is reached through 100 child fields, so
  // the trail has exactly kMaxNestingDepth steps.
  for (int i = 0; i < wire::kMaxNestingDepth; ++i) expected += "AllKinds.child: ";
  expected += "nesting too deep";
  EXPECT_EQ(decode_error(nested(wire::kMaxNestingDepth + 1).span(), AllKinds::kTable), expected);
  // Far deeper input fails the same way, without exhausting the stack.
  EXPECT_EQ(decode_error(nested(1000).span(), AllKinds::kTable), expected);
}

// The quiet merge: what the message holds stays unless the input names it, unknown fields
// are dropped, markers are read only in the delta form, and the nesting cap still holds.
TEST(DecoderTest, MergeMessageKeepsExistingValuesAndDropsUnknownFields) {
  AllKinds m;
  m.i32 = 5;
  m.str = "kept";
  // Field 3 comes twice with unknown fields between, so the later value must win and the skipping
  // must stop at the right byte after both a varint and a length-delimited field.
  const WireBuilder in = WireBuilder().uint(3, 9).uint(99, 1).bytes(98, "gone").uint(3, 10);
  ASSERT_TRUE(wire::merge_message(in.span(), AllKinds::kTable, &m, wire::MergeForm::Standard));
  EXPECT_EQ(m.i32, 5);
  EXPECT_EQ(m.u32, 10u);
  EXPECT_EQ(m.str->view(), "kept");
  EXPECT_TRUE(m.unknown_fields.empty());

  const WireBuilder marker = WireBuilder().raw({0x0f});  // field 1, wire type 7
  // Standard form goes first on the same bytes, while i32 still holds 5; the delta merge then has
  // a nonzero value to replace.
  EXPECT_FALSE(wire::merge_message(marker.span(), AllKinds::kTable, &m, wire::MergeForm::Standard));
  ASSERT_TRUE(wire::merge_message(marker.span(), AllKinds::kTable, &m, wire::MergeForm::Delta));
  EXPECT_EQ(m.i32, 0);
  // A marker on a child resets every scalar of the new child; undeclared numbers take none.
  ASSERT_TRUE(wire::merge_message(WireBuilder().raw({0x8f, 0x01}).span(), AllKinds::kTable, &m, wire::MergeForm::Delta));
  // The key 8f 01 is 0x0f + (1 << 7) = 143, or 17 << 3 | 7: a marker on child. On a repeated
  // message it appends an element.
  ASSERT_EQ(m.child.size(), 1u);
  // An empty optional never equals a value, so this also proves that dbl is present.
  EXPECT_EQ(m.child[0].dbl, 0.0);
  // The key a7 06 is 807, or 100 << 3 | 7, and the table has no field 100.
  EXPECT_FALSE(wire::merge_message(WireBuilder().raw({0xa7, 0x06}).span(), AllKinds::kTable, &m, wire::MergeForm::Delta));

  AllKinds deep;
  EXPECT_TRUE(wire::merge_message(nested(wire::kMaxNestingDepth).span(), AllKinds::kTable, &deep, wire::MergeForm::Delta));
  EXPECT_FALSE(wire::merge_message(nested(wire::kMaxNestingDepth + 1).span(), AllKinds::kTable, &deep,
                                   wire::MergeForm::Delta));
}

TEST(DecoderTest, VectorWTakesNoMarker) {
  CMsgVector v;
  // A nonzero start value makes an unwanted reset of w visible.
  v.w = 2.0f;
  // 0x0f marks field 1 and 0x1f marks field 3 (3 << 3 | 7 = 31). Field 2 gets no marker, so y has
  // to stay absent.
  ASSERT_TRUE(wire::merge_message(WireBuilder().raw({0x0f, 0x1f}).span(), CMsgVector::kTable, &v, wire::MergeForm::Delta));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_FALSE(v.y.has_value());
  // 0x27 is 39, or 4 << 3 | 7: a marker on w, which refuses the whole merge.
  EXPECT_FALSE(wire::merge_message(WireBuilder().raw({0x27}).span(), CMsgVector::kTable, &v, wire::MergeForm::Delta));
  // The whole-message default passes over w as well: y gains a 0 it did not have, and w keeps its
  // 2.
  wire::fill_whole_default(CMsgVector::kTable, &v);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.w, 2.0f);
}

TEST(DecoderTest, PackedAndUnpackedRepeatedScalars) {
  // cmd_recv_status is declared packed sint32; fields_index is plain repeated int32.
  const WireBuilder packed = WireBuilder().key(22, WireType::LengthDelimited).varint(3).raw({0x01, 0x02, 0x03});
  CSvcMsgPacketEntities pe;
  ASSERT_TRUE(decode(packed.span(), pe).has_value());
  EXPECT_EQ(pe.cmd_recv_status, (std::vector<int32_t>{-1, 1, -2}));
  EXPECT_EQ(encode(pe), packed.data());

  // Both forms are accepted for either declaration; values accumulate in order.
  const WireBuilder mixed = WireBuilder().uint(22, 4).append(packed);
  // pe still holds the previous values; decode resets it first, so the result has four elements
  // and not seven.
  ASSERT_TRUE(decode(mixed.span(), pe).has_value());
  EXPECT_EQ(pe.cmd_recv_status, (std::vector<int32_t>{2, -1, 1, -2}));

  // The -1 travels as a ten-byte varint, so the comparison after encoding also covers sign
  // extension in repeated fields.
  const WireBuilder unpacked = WireBuilder().uint(3, 7).uint(3, static_cast<uint64_t>(int64_t{-1})).uint(3, 300);
  ProtoFlattenedSerializerT ser;
  ASSERT_TRUE(decode(unpacked.span(), ser).has_value());
  EXPECT_EQ(ser.fields_index, (std::vector<int32_t>{7, -1, 300}));
  EXPECT_EQ(encode(ser), unpacked.data());
  // 07 is one value and ac 02 is another: 0x2c + (2 << 7) = 300. Three bytes thus give two
  // elements.
  const WireBuilder as_packed = WireBuilder().key(3, WireType::LengthDelimited).varint(3).raw({0x07, 0xac, 0x02});
  ASSERT_TRUE(decode(as_packed.span(), ser).has_value());
  EXPECT_EQ(ser.fields_index, (std::vector<int32_t>{7, 300}));

  // An empty packed field is absent from the encoding.
  pe = {};
  EXPECT_TRUE(encode(pe).empty());
}

// What a scan hands out, field by field.
struct Scanned {
  std::vector<wire::ScannedField> fields;
  // Static, because FieldSink is a plain function pointer; the object comes back through the
  // context argument. The stored bytes still borrow from the scanned input.
  static void collect(void* self, const wire::ScannedField& f) { static_cast<Scanned*>(self)->fields.push_back(f); }
};

bool scans(std::span<const uint8_t> bytes, const wire::MessageTable& table) {
  Scanned out;
  return wire::scan_message(bytes, table, &Scanned::collect, &out);
}

// A scan refuses what decoding refuses and takes what it takes, nested messages and the
// nesting cap included; it hands out the outermost known fields as they travel.
TEST(ScanMessage, RefusesAndTakesWhatDecodingDoes) {
  for (const MalformedCase& c : malformed_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(scans(c.input.span(), c.table));
  }
  EXPECT_TRUE(scans(nested(wire::kMaxNestingDepth).span(), AllKinds::kTable));
  EXPECT_FALSE(scans(nested(wire::kMaxNestingDepth + 1).span(), AllKinds::kTable));
  EXPECT_FALSE(scans(WireBuilder().raw({0x0f}).span(), AllKinds::kTable)) << "no markers outside the delta form";

  // Seven occurrences go in and five come out, since field 99 is unknown and field 22 is a packed
  // run. The numbers are out of order on purpose of the check below, which expects wire order and
  // not table order.
  const WireBuilder packet = WireBuilder()
                                 .uint(2, static_cast<uint64_t>(int64_t{-3}))
                                 .uint(99, 5)  // unknown: read over, not handed out
                                 .bytes(7, "abc")
                                 .message(19, WireBuilder().uint(1, 4).bytes(2, "x"))
                                 .uint(17, 3)  // sint32 -2, handed out as the raw var-int
                                 .key(22, WireType::LengthDelimited).varint(2).raw({0x01, 0x02})
                                 .bytes(7, "de");
  Scanned out;
  ASSERT_TRUE(wire::scan_message(packet.span(), CSvcMsgPacketEntities::kTable, &Scanned::collect, &out));
  ASSERT_EQ(out.fields.size(), 5u);
  EXPECT_EQ(out.fields[0].number, 2u);
  // The value arrives as the 64-bit sign-extended varint, so the cast to 32 bits recovers -3.
  EXPECT_EQ(static_cast<int32_t>(out.fields[0].value), -3);
  EXPECT_EQ(out.fields[1].number, 7u);
  EXPECT_EQ(wire::as_chars(out.fields[1].bytes), "abc");
  EXPECT_EQ(out.fields[2].number, 19u);
  // The span covers the nested content without its key or length: two bytes for field 1, then key,
  // length and one character for field 2.
  EXPECT_EQ(out.fields[2].bytes.size(), 5u);
  EXPECT_EQ(out.fields[3].number, 17u);
  EXPECT_EQ(out.fields[3].value, 3u);
  // A repeat of field 7 is handed out again instead of replacing the first, so a sink that wants
  // the last value has to overwrite its own.
  EXPECT_EQ(wire::as_chars(out.fields[4].bytes), "de");
}

// Every single-byte change of a packet-entities message with a nested message and a packed
// run: scanning and decoding accept the same of them.
TEST(ScanMessage, AgreesWithDecodingOnDamagedMessages) {
  // Mixes varints, a long string, nested messages and a packed run whose first value takes two
  // bytes (81 01), so that damage can hit keys, lengths, continuation bits and content.
  const WireBuilder good = WireBuilder()
                               .uint(1, 300)
                               .uint(2, 12)
                               .bytes(7, std::string(40, '\x5a'))
                               .message(19, WireBuilder().uint(1, 2).bytes(2, "abcd"))
                               .message(15, WireBuilder().uint(1, 7).uint(2, 8))
                               .key(22, WireType::LengthDelimited).varint(3).raw({0x81, 0x01, 0x04})
                               .uint(16, 1);
  const std::vector<uint8_t> base = good.data();
  size_t refused = 0;
  for (size_t at = 0; at < base.size(); ++at) {
    // In a key byte, 0x01 changes the wire type by one bit and 0x07 flips all three of its bits.
    // 0x80 toggles a varint's continuation bit, and 0xff inverts the whole byte.
    for (uint8_t x : {0x01, 0x07, 0x80, 0xff}) {
      // Each round starts from a fresh copy, so exactly one byte differs from the good message.
      std::vector<uint8_t> bytes = base;
      bytes[at] ^= x;
      CSvcMsgPacketEntities decoded;
      const bool decodes = decode(std::span<const uint8_t>(bytes), decoded).has_value();
      EXPECT_EQ(scans(bytes, CSvcMsgPacketEntities::kTable), decodes) << "byte " << at << " ^ " << int(x);
      refused += decodes ? 0 : 1;
    }
  }
  // Agreement would mean little if nearly all variants decoded, so a minimum number of refusals is
  // required.
  EXPECT_GT(refused, 20u);
}

}  // namespace
}  // namespace tessel::proto

namespace tessel::proto {
namespace {

// Strict decoding refuses malformed UTF-8 in string fields only; bytes fields stay raw.
TEST(DecodeStrictUtf8, RefusesMalformedStringsOnly) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // The bad texts break different rules: c0 af spells '/' (0x2f) in two bytes, ed a0 80 is U+D800,
  // f4 90 80 80 is U+110000, and e2 82 lacks the last byte of a three-byte sequence.
  const Case cases[] = {
      {"ascii", "de_train", true},
      {"two-byte", "caf\xc3\xa9", true},
      {"four-byte", "\xf0\x9f\x98\x80", true},
      {"lone continuation", "a\x80", false},
      {"overlong slash", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut sequence", "\xe2\x82", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireBuilder in;
    in.bytes(5, c.text);  // CDemoFileHeader.map_name (string)
    CDemoFileHeader header;
    const Status strict = decode_strict_utf8(in.span(), header);
    EXPECT_EQ(strict.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(strict.error().display(),
                "failed to decode Protobuf message: CDemoFileHeader.map_name: invalid UTF-8 in string field");
    }
    EXPECT_TRUE(decode(in.span(), header).has_value());  // the lenient form keeps any bytes
  }
  WireBuilder raw;
  // The bytes ff and fe occur nowhere in well-formed UTF-8, so success here must come from the
  // field's kind.
  raw.bytes(1, "\xff\xfe");  // CDemoPacket.data is bytes
  CDemoPacket packet;
  EXPECT_TRUE(decode_strict_utf8(raw.span(), packet).has_value());
}

}  // namespace
}  // namespace tessel::proto
