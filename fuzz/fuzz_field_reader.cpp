// Arbitrary bytes as one entity delta over a fixed class: reading must end in a value or an
// error, never a crash, hang or out-of-bounds access; listing and re-encoding what was read
// must hold up as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessel/entity/field/field_reader.h"
#include "tessel/entity/testing/schema_builder.h"

namespace {

using namespace tessel::entity;
using namespace tessel::entity::testing;

const Serializer& fixture() {
  static const std::shared_ptr<Serializer> cls = [] {
    FieldProperties grid;
    grid.bit_count = 10;
    grid.low_value = -1;
    grid.high_value = 1;
    grid.encode_flags = kEncodeZeroExactly;
    FieldProperties coord;
    coord.var_encoder = VarEncoder::Coord;
    auto element = serializer({leaf("m_iDef", "uint16"), leaf("m_szValue", "CUtlString")});
    auto body = serializer({leaf("m_vecOrigin", "Vector", coord), leaf("m_flScale", "float32", grid)});
    auto declared = serializer({leaf("m_bRules", "bool")});
    auto mode = serializer({leaf("m_iBonus", "uint32"), leaf("m_angRot", "QAngle")});
    return serializer({
        leaf("m_iHealth", "int32"),
        leaf("m_szName", "char[128]"),
        leaf("m_flSimulationTime", "float32"),
        leaf("m_nChoices", "uint32[8]"),
        var_array("m_hWeapons", "CNetworkUtlVectorBase< CHandle< CWeapon > >"),
        var_table("m_Attributes", "CUtlVectorEmbeddedNetworkVar< CAttr >", element),
        pointer("CBodyComponent", "CBodyComponent", body),
        pointer("m_pGameModeRules", "CCSGameModeRules*", declared, {mode}),
        leaf("m_blob", "CUtlBinaryBlock"),
        leaf("m_ullId", "uint64"),
    });
  }();
  return *cls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FieldReader reader;
  const Serializer& cls = fixture();
  tessel::stream::SliceReader bits(data, size);
  FieldState state;
  tessel::Status status = reader.read_fields(bits, cls, state);
  if (!status.has_value()) return 0;
  std::vector<uint8_t> out;
  tessel::stream::BitstreamWriter writer(out);
  const auto paths = cls.get_paths(state);
  for (size_t i = 0; i < paths.size(); ++i) {
    const FieldState* node = state.get_state(paths[i]);
    if (node == nullptr || node->value() == nullptr) continue;
    (void)cls.encode_value(paths[i], *node->value(), &state, writer);
    // Naming every element of a 65535-entry array would dominate the run; sample the names.
    if (i % 64 == 0) {
      (void)cls.get_name(paths[i], &state);
      (void)cls.get_type(paths[i], &state);
    }
  }
  return 0;
}
