// Send tables into serializers and class info into classes, through their real encodings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tessel/parser/parser.h"
#include "tessel/parser/testing/demo_builder.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"

namespace tessel::parser {
namespace {

using entity::FieldDecoderKind;
using entity::FieldModelKind;

// Builds a flattened-serializer message by names; symbols are added as they are used.
class SendTables {
 public:
  int32_t sym(const std::string& text) {
    // Repeated text gets its first index back, so each string is stored once and "int32" used by
    // two fields is one symbol.
    for (size_t i = 0; i < flat_.symbols.size(); ++i)
      if (flat_.symbols[i] == std::string_view(text)) return static_cast<int32_t>(i);
    flat_.symbols.emplace_back(text);
    return static_cast<int32_t>(flat_.symbols.size() - 1);
  }
  // Adds a field description and returns its index.
  int32_t field(const std::string& type, const std::string& name, const std::string& held = "",
                const std::string& encoder = "", const std::string& send_node = "") {
    // f stays valid through the sym() calls because they grow the symbol list and not the field
    // list. Empty arguments leave their optional symbol unset, as when a field holds no
    // serializer.
    auto& f = flat_.fields.emplace_back();
    f.var_type_sym = sym(type);
    f.var_name_sym = sym(name);
    if (!held.empty()) f.field_serializer_name_sym = sym(held);
    if (!encoder.empty()) f.var_encoder_sym = sym(encoder);
    if (!send_node.empty()) f.send_node_sym = sym(send_node);
    return static_cast<int32_t>(flat_.fields.size() - 1);
  }
  void serializer(const std::string& name, std::vector<int32_t> fields) {
    auto& s = flat_.serializers.emplace_back();
    s.serializer_name_sym = sym(name);
    s.fields_index = std::move(fields);
  }
  // Open access for tests that add what the helpers do not cover, or that break an index after
  // building.
  proto::CSvcMsgFlattenedSerializer& message() { return flat_; }

  proto::CDemoSendTables frame() const {
    std::vector<uint8_t> body = proto::encode(flat_);
    std::vector<uint8_t> data;
    // The byte count goes in front because dem_send_tables() reads it first and checks it against
    // the data.
    testing::append_var_u32(data, body.size());
    data.insert(data.end(), body.begin(), body.end());
    proto::CDemoSendTables m;
    m.data = std::string(data.begin(), data.end());
    return m;
  }

 private:
  proto::CSvcMsgFlattenedSerializer flat_;
};

struct Fixture {
  // demo is constructed before parser by order of declaration, which the call to bytes() relies
  // on.
  Fixture() : parser(Parser::from_bytes(demo.bytes()).value()) {}
  const entity::Serializer& serializer(const std::string& name) { return *parser.context().serializers.at(name); }
  testing::DemoBuilder demo;
  Parser parser;
};

TEST(SendTables, ModelsAndDecodersFromTypes) {
  SendTables t;
  const int32_t health = t.field("int32", "m_iHealth");
  const int32_t sim = t.field("float32", "m_flSimulationTime", "", "coord");
  const int32_t normal = t.field("Vector", "m_vecNormal", "", "normal", "m_node");
  const int32_t noisy = t.field("float32", "m_flOther", "", "quantized", "(root)");
  const int32_t skies = t.field("CNetworkUtlVectorBase< CHandle< CEnvSky > >", "m_hSkies");
  const int32_t ammo = t.field("uint32[64]", "m_iAmmo");
  const int32_t name = t.field("char[128]", "m_szName");
  t.serializer("CItem", {health});
  const int32_t items = t.field("CUtlVectorEmbeddedNetworkVar< CItem >", "m_Items", "CItem");
  const int32_t unheld = t.field("CUtlVectorEmbeddedNetworkVar< CItem >", "m_Other", "CMissing");
  const int32_t body = t.field("CBodyComponent", "m_CBodyComponent", "CItem");
  const int32_t body_ptr = t.field("CItem*", "m_pItem", "CItem");
  // The position in this list is the index into thing.fields used below: health is 0, sim 1 and
  // body_ptr 10.
  t.serializer("CThing", {health, sim, normal, noisy, skies, ammo, name, items, unheld, body, body_ptr});

  Fixture f;
  ASSERT_TRUE(f.parser.dem_send_tables(t.frame()).has_value());
  const auto& thing = f.serializer("CThing");
  ASSERT_EQ(thing.fields.size(), 11u);
  const auto& item = f.serializer("CItem");
  EXPECT_EQ(thing.fields[0], item.fields[0]);  // one shared Field per index

  struct Case {
    size_t position;
    FieldModelKind model;
    FieldDecoderKind decoder;
  };
  // Positions 7 and 8 have the same type text; "CMissing" names no serializer, so the second falls
  // back from a table to an array. Positions 5 and 6 are both sized arrays, but a char array is
  // read as one string. Fields 1 to 3 are checked for their encoder further down.
  const Case cases[] = {
      {0, FieldModelKind::Simple, FieldDecoderKind::VarSigned32},
      {4, FieldModelKind::VariableArray, FieldDecoderKind::VarUnsigned32},
      {5, FieldModelKind::FixedArray, FieldDecoderKind::VarUnsigned32},
      {6, FieldModelKind::Simple, FieldDecoderKind::NulString},
      {7, FieldModelKind::VariableTable, FieldDecoderKind::VarUnsigned32},
      {8, FieldModelKind::VariableArray, FieldDecoderKind::VarUnsigned32},
      {9, FieldModelKind::FixedTable, FieldDecoderKind::BoolBit},
      {10, FieldModelKind::FixedTable, FieldDecoderKind::BoolBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(thing.fields[c.position]->var_name);
    EXPECT_EQ(thing.fields[c.position]->model.kind, c.model);
    EXPECT_EQ(thing.fields[c.position]->decoder.kind(), c.decoder);
  }
  EXPECT_EQ(thing.fields[1]->decoder.properties().var_encoder, entity::VarEncoder::Simtime);  // name wins
  EXPECT_EQ(thing.fields[2]->decoder.properties().var_encoder, entity::VarEncoder::Normal);
  // An encoder name that is not known, such as "quantized" here, gives None instead of an error.
  EXPECT_EQ(thing.fields[3]->decoder.properties().var_encoder, entity::VarEncoder::None);
  ASSERT_NE(thing.fields[2]->send_node, nullptr);
  EXPECT_EQ(*thing.fields[2]->send_node, "m_node");
  EXPECT_EQ(thing.fields[3]->send_node, nullptr);  // "(root)" is no send node
  // The table's element serializer is the registry's own object, not a copy.
  EXPECT_EQ(thing.fields[7]->model.serializer.get(), &item);
}

TEST(SendTables, PolymorphicPointerListsItsTypes) {
  SendTables t;
  const int32_t dm = t.field("float32", "m_flDMBonusStartTime");
  t.serializer("CCSGameModeRules", {});
  t.serializer("CCSGameModeRules_Deathmatch", {dm});
  const int32_t rules = t.field("CCSGameModeRules*", "m_pGameModeRules", "CCSGameModeRules");
  auto& poly = t.message().fields[static_cast<size_t>(rules)].polymorphic_types.emplace_back();
  poly.polymorphic_field_serializer_name_sym = t.sym("CCSGameModeRules_Deathmatch");
  t.serializer("CCSGameRules", {rules});

  Fixture f;
  ASSERT_TRUE(f.parser.dem_send_tables(t.frame()).has_value());
  const auto& field = *f.serializer("CCSGameRules").fields[0];
  EXPECT_TRUE(field.is_polymorphic_pointer());
  // The field name alone would select the pointer flag, but uses_pointer_flag() turns down a field
  // that lists its types.
  EXPECT_EQ(field.decoder.kind(), FieldDecoderKind::BoolBit);
  // Type index 1 is the first listed type.
  EXPECT_EQ(field.polymorphic_serializer(1), &f.serializer("CCSGameModeRules_Deathmatch"));
}

TEST(SendTables, LaterSerializerReplacesEarlierOfSameName) {
  SendTables first;
  first.serializer("CThing", {first.field("int32", "a")});
  SendTables second;
  // A braced list is evaluated from left to right, so "a" is field 0 and "b" field 1.
  second.serializer("CThing", {second.field("int32", "a"), second.field("int32", "b")});
  Fixture f;
  ASSERT_TRUE(f.parser.dem_send_tables(first.frame()).has_value());
  proto::CDemoClassInfo info;
  // No class_id is set, so both class infos below add a class with id 0; the list holds them in
  // the order added.
  info.classes.emplace_back().network_name = "CThing";
  ASSERT_TRUE(f.parser.dem_class_info(info).has_value());
  // The second tables put a new CThing in the registry without touching the object that the first
  // class holds.
  ASSERT_TRUE(f.parser.dem_send_tables(second.frame()).has_value());
  ASSERT_TRUE(f.parser.dem_class_info(info).has_value());
  const auto& classes = f.parser.context().classes;
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes.classes_by_id()[0]->serializer->fields.size(), 1u);  // bound before: keeps the first
  EXPECT_EQ(classes.classes_by_id()[1]->serializer->fields.size(), 2u);
  EXPECT_EQ(classes.classes_by_id()[0]->id, 0);  // absent class_id counts as 0
}

TEST(SendTables, MalformedMessagesFail) {
  struct Case {
    const char* name;
    std::function<void(SendTables&)> build;
  };
  const Case cases[] = {
      {"symbol index out of range",
       [](SendTables& t) {
         t.serializer("CThing", {t.field("int32", "a")});
         // The helpers give valid indexes, so the bad one is put in afterwards: the message has
         // three symbols, 0 to 2, and 99 is past them.
         t.message().fields[0].var_name_sym = 99;
       }},
      {"field index out of range", [](SendTables& t) { t.serializer("CThing", {3}); }},
      {"symbol index out of range in a field no serializer lists",
       [](SendTables& t) {
         t.field("int32", "a");
         t.message().fields[0].var_type_sym = 99;
         t.serializer("CThing", {});
       }},
      {"vector without element type", [](SendTables& t) { t.serializer("CThing", {t.field("CUtlVector", "v")}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendTables t;
    c.build(t);
    // A new parser for each case keeps earlier results out of it.
    Fixture f;
    Status s = f.parser.dem_send_tables(t.frame());
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
  }

  {  // fields first listed out of their order are built where they are listed
    SendTables t;
    t.field("int32", "a");
    t.field("float32", "b");
    // The serializer's list decides the order: its position 0 names field 1, "b", and position 1
    // names field 0, "a".
    t.serializer("CThing", {1, 0});
    Fixture f;
    ASSERT_TRUE(f.parser.dem_send_tables(t.frame()).has_value());
    const auto& thing = *f.parser.context().serializers.at("CThing");
    EXPECT_EQ(thing.fields[0]->var_name, "b");
    EXPECT_EQ(thing.fields[1]->var_name, "a");
  }

  // One parser serves the remaining checks, so they also show that a rejected message leaves it
  // usable and its registry empty.
  Fixture f;
  proto::CDemoSendTables overlong;
  overlong.data = std::string("\x20\x01\x02", 3);  // 32 bytes announced, 2 follow
  EXPECT_FALSE(f.parser.dem_send_tables(overlong).has_value());
  EXPECT_TRUE(f.parser.context().serializers.empty());

  proto::CDemoSendTables empty;
  // The length argument is needed, as a plain literal would end at the zero byte. The count 0
  // leaves an empty body, which decodes to a message without fields.
  empty.data = std::string("\x00", 1);  // a count of 0: an empty message, nothing registered
  EXPECT_TRUE(f.parser.dem_send_tables(empty).has_value());
  EXPECT_TRUE(f.parser.context().serializers.empty());

  proto::CDemoClassInfo info;
  // The lookup fails before the class is added, so the class list stays empty.
  info.classes.emplace_back().network_name = "CNowhere";
  Status s = f.parser.dem_class_info(info);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(f.parser.context().classes.size(), 0u);
}

}  // namespace
}  // namespace tessel::parser
