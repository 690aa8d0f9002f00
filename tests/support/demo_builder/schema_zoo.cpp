// The schema zoo: one class with every decoder kind and field model.
#include "tests/support/demo_builder/scenarios.h"

#include <array>
#include <cmath>
#include <memory>

namespace vantora::testing {
namespace {

using Vec3 = std::array<float, 3>;

// The last member stays 0 here; m_pRules is written out by hand below because it needs 1 to choose
// its polymorphic type.
FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }

// Takes `more` by value, so a temporary list is moved through without copying its strings and
// values.
void append(std::vector<FieldAssign>& out, std::vector<FieldAssign> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// Declares the serializers from the innermost outwards, then the class, then four ticks that
// create, update, leave, delete and re-create entities of that class.
DemoScript schema_zoo() {
  DemoScript script;
  script.header.map_name = "vantora_zoo";
  auto& s = script.serializers;
  // Has to come before CZooItem: the schema encoder refuses a field whose serializer is not
  // declared yet.
  s.push_back({"CZooDetail", 0, {{.name = "m_nLevel", .type = "int16"}, {.name = "m_szTag", .type = "CUtlSymbolLarge"}}});
  // m_flWeight spreads 4096 values over 0 to 64, so neighbours lie about 1/64 apart. m_pDetail
  // adds a second level of nesting inside a vector element.
  s.push_back({"CZooItem", 0,
               {{.name = "m_nId", .type = "uint16"},
                {.name = "m_flWeight", .type = "float32", .bit_count = 12, .low_value = 0.0f, .high_value = 64.0f},
                {.name = "m_pDetail", .type = "CZooDetail*", .serializer = "CZooDetail"}}});
  // The send node of m_hModel becomes part of its path: the value below is assigned to
  // CBodyComponent.m_skeletonInstance.m_modelState.m_hModel, between the holder and the field
  // name.
  s.push_back({"CZooBody", 0,
               {{.name = "m_cellX", .type = "uint16"},
                {.name = "m_vecX", .type = "CNetworkedQuantizedFloat", .bit_count = 15, .low_value = 0.0f, .high_value = 128.0f},
                {.name = "m_hModel", .type = "CStrongHandle< InfoForResourceTypeCModel >", .send_node = "m_skeletonInstance.m_modelState"}}});
  s.push_back({"CZooRules", 0, {{.name = "m_nRound", .type = "int32"}}});
  // Shares no field name with CZooRules, so m_flBonus and m_szWeapon can be found only when the
  // polymorphic type was chosen, not the default one.
  s.push_back({"CZooRulesBonus", 0, {{.name = "m_flBonus", .type = "float32"}, {.name = "m_szWeapon", .type = "CUtlString"}}});
  // The same type appears several times with different encoders or bit counts, since the decoder
  // depends on those as well as on the type: uint64 is plain and fixed64, QAngle comes in five
  // forms. m_pGameModeRules names no serializer, so only its presence can be assigned. m_hVector
  // gets its element type from the brackets and m_Items from its serializer, which satisfies the
  // encoder's vector check. m_pRules needs both rules serializers declared above.
  s.push_back({"CVantoraZoo", 3,
               {{.name = "m_bFlag", .type = "bool"},
                {.name = "m_szName", .type = "char[64]"},
                {.name = "m_Blob", .type = "CUtlBinaryBlock"},
                {.name = "m_nFixedS8", .type = "int8", .encoder = "fixed8"},
                {.name = "m_nFixedU8", .type = "uint8", .encoder = "fixed8"},
                {.name = "m_nFixedU32", .type = "uint32", .encoder = "fixed8"},
                {.name = "m_nS8", .type = "int8"},
                {.name = "m_nS16", .type = "int16"},
                {.name = "m_nS32", .type = "int32"},
                {.name = "m_nU8", .type = "uint8"},
                {.name = "m_nU16", .type = "uint16"},
                {.name = "m_nU32", .type = "uint32"},
                {.name = "m_vecCoord", .type = "Vector", .encoder = "coord"},
                {.name = "m_vecNormal", .type = "Vector", .encoder = "normal"},
                {.name = "m_vec2", .type = "Vector2D"},
                {.name = "m_vec4", .type = "Vector4D", .bit_count = 10, .low_value = -1.0f, .high_value = 1.0f},
                {.name = "m_nU64", .type = "uint64"},
                {.name = "m_nFixed64", .type = "uint64", .encoder = "fixed64"},
                {.name = "m_flRaw", .type = "float32"},
                {.name = "m_flCoord", .type = "float32", .encoder = "coord"},
                {.name = "m_flSimulationTime", .type = "float32"},
                {.name = "m_flRuneTime", .type = "float32", .bit_count = 32},
                {.name = "m_flQuant", .type = "CNetworkedQuantizedFloat", .bit_count = 10, .low_value = -1.0f,
                 .high_value = 1.0f, .encode_flags = 4},
                {.name = "m_flGrid", .type = "float32", .bit_count = 8, .low_value = 0.0f, .high_value = 1.0f},
                {.name = "m_angPitchYaw", .type = "QAngle", .encoder = "qangle_pitch_yaw", .bit_count = 8},
                {.name = "m_angPrecise", .type = "QAngle", .encoder = "qangle_precise"},
                {.name = "m_angCoord", .type = "QAngle"},
                {.name = "m_angRaw", .type = "QAngle", .bit_count = 32},
                {.name = "m_angScaled", .type = "QAngle", .bit_count = 10},
                {.name = "m_pGameModeRules", .type = "CCSGameModeRules*"},
                {.name = "m_nArray", .type = "uint32[4]"},
                {.name = "m_hVector", .type = "CNetworkUtlVectorBase< CHandle< CBaseEntity > >"},
                {.name = "m_Items", .type = "CUtlVectorEmbeddedNetworkVar< CZooItem >", .serializer = "CZooItem"},
                {.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CZooBody"},
                {.name = "m_pRules", .type = "CZooRules*", .serializer = "CZooRules", .polymorphic_types = {"CZooRulesBonus"}}}});
  // The class carries two values of its own. Entity 5 overrides both when created, while neither
  // create of entity 6 mentions them, so both sides of that choice occur.
  script.classes = {{0, "CVantoraZoo", std::vector<FieldAssign>{set("m_nS32", FieldValue(int32_t{-7})), set("m_bFlag", FieldValue(true))}}};

  // A holder comes before what it holds: m_Items is set to 2 before its elements, and m_pDetail to
  // true before m_nLevel. Gaps are intended: m_nArray sets only elements 1 and 3, and item 0 has
  // just an id. Integers sit where a wrong width or sign would show, as 4000000000 does not fit a
  // signed 32-bit value. Angles fall on whole steps: with 8 bits a step is 360/256 degrees, so 90
  // is step 64 and 270 is step 192; with 10 bits 45 is step 128.
  std::vector<FieldAssign> all = {
      set("m_bFlag", FieldValue(false)), set("m_szName", FieldValue(std::string("zoo keeper"))),
      set("m_Blob", FieldValue(std::string("binary\x01\x02"))), set("m_nFixedS8", FieldValue(int8_t{-100})),
      set("m_nFixedU8", FieldValue(uint8_t{200})), set("m_nFixedU32", FieldValue(uint32_t{255})),
      set("m_nS8", FieldValue(int8_t{-5})), set("m_nS16", FieldValue(int16_t{-30000})),
      set("m_nS32", FieldValue(int32_t{-2000000000})), set("m_nU8", FieldValue(uint8_t{250})),
      set("m_nU16", FieldValue(uint16_t{65000})), set("m_nU32", FieldValue(uint32_t{4000000000u})),
      set("m_vecCoord", FieldValue(Vec3{1.5f, -2.25f, 1000.0f})), set("m_vecNormal", FieldValue(Vec3{0.6f, -0.8f, 0.0f})),
      set("m_vec2", FieldValue(std::array<float, 2>{3.25f, -7.5f})),
      set("m_vec4", FieldValue(std::array<float, 4>{0.5f, -0.5f, 0.0f, 1.0f})),
      set("m_nU64", FieldValue(uint64_t{0x123456789ABCDEFull})), set("m_nFixed64", FieldValue(uint64_t{0xFEDCBA9876543210ull})),
      set("m_flRaw", FieldValue(3.14159f)), set("m_flCoord", FieldValue(-12.5f)),
      set("m_flSimulationTime", FieldValue(2.0f)), set("m_flRuneTime", FieldValue(7.75f)),
      set("m_flQuant", FieldValue(0.0f)), set("m_flGrid", FieldValue(0.5f)),
      set("m_angPitchYaw", FieldValue(Vec3{90.0f, 270.0f, 0.0f})), set("m_angPrecise", FieldValue(Vec3{10.0f, 0.0f, 45.0f})),
      set("m_angCoord", FieldValue(Vec3{0.0f, 180.5f, 0.0f})), set("m_angRaw", FieldValue(Vec3{1.0f, 2.0f, 3.0f})),
      set("m_angScaled", FieldValue(Vec3{45.0f, 90.0f, 180.0f})), set("m_pGameModeRules", FieldValue(true)),
      set("m_nArray.0001", FieldValue(uint32_t{11})), set("m_nArray.0003", FieldValue(uint32_t{33})),
      set("m_Items", FieldValue(uint32_t{2})), set("m_Items.0000.m_nId", FieldValue(uint16_t{1})),
      set("m_Items.0001.m_nId", FieldValue(uint16_t{2})), set("m_Items.0001.m_flWeight", FieldValue(16.0f)),
      set("m_Items.0001.m_pDetail", FieldValue(true)), set("m_Items.0001.m_pDetail.m_nLevel", FieldValue(int16_t{-3})),
      set("m_Items.0001.m_pDetail.m_szTag", FieldValue(std::string("deep"))),
      set("CBodyComponent", FieldValue(true)), set("CBodyComponent.m_cellX", FieldValue(uint16_t{32})),
      set("CBodyComponent.m_vecX", FieldValue(64.0f)),
      set("CBodyComponent.m_skeletonInstance.m_modelState.m_hModel", FieldValue(uint64_t{0xC0FFEEull})),
      {"m_pRules", FieldValue(true), 1}, set("m_pRules.m_flBonus", FieldValue(1.5f)),
      set("m_pRules.m_szWeapon", FieldValue(std::string("weapon_ak47")))};
  // Three handles, appended last; tick 2 rewrites only the middle one, so the outer two must keep
  // their values.
  append(all, array_assign("m_hVector", {FieldValue(uint32_t{0x4001}), FieldValue(uint32_t{0x8002}), FieldValue(uint32_t{0xC003})}));

  // Entity 5 starts with every value in the list. Serial 77 belongs to this entity alone; the
  // creates of entity 6 use 78 and 79.
  script.ticks.push_back({1, {}, {{EntityOpKind::Create, 5, "CVantoraZoo", 77, all}}, {}, {}, {}, false});
  // The update names neither class nor serial, as the index is enough for an entity that exists.
  // Entity 6 is created in the same tick with no fields of its own.
  script.ticks.push_back({2, {}, {{EntityOpKind::Update, 5, "", 0, {set("m_nS16", FieldValue(int16_t{12})), set("m_hVector.0001", FieldValue(uint32_t{0x8fff}))}},
                                  {EntityOpKind::Create, 6, "CVantoraZoo", 78, {}}}, {}, {}, {}, false});
  // Two ways to go in one tick: entity 5 leaves, entity 6 is deleted, which frees its index for
  // tick 4.
  script.ticks.push_back({3, {}, {{EntityOpKind::Leave, 5, "", 0, {}}, {EntityOpKind::Delete, 6, "", 0, {}}}, {}, {}, {}, false});
  // Index 6 returns with serial 79 instead of 78, so it must be taken for a new entity.
  script.ticks.push_back({4, {}, {{EntityOpKind::Create, 6, "CVantoraZoo", 79, {set("m_szName", FieldValue(std::string("reused slot")))}}}, {}, {}, {}, false});
  return script;
}

}  // namespace vantora::testing
