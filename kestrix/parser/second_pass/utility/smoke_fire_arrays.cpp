/*
 * Assembles array props, which an entity holds as one prop per element, into single list values.
 * The base id may hold the element count or the finished list, and element i sits at base + 1 + i.
 * array_prop_reader picks the assembling function by prop name, and utility_effect_prop first
 * checks that the prop belongs to the smoke or fire set. The readers accept a null prop map and
 * then return nothing, so callers need no check of their own.
 */
#include "kestrix/parser/second_pass/utility/smoke_fire_arrays.h"

#include <array>
#include <vector>

#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

using first_pass::PropInfo;

const Variant* find(const PropMap* props, uint32_t id) { return props == nullptr ? nullptr : props->find(id); }

// How many elements to read: the base's U32 count (capped), else the limit.
struct ElementRange {
  uint32_t count = 0;
  // True when the count came from the base; the voxel reader then knows the exact size and can
  // fill gaps.
  bool counted = false;
};
// With a limit of 64, a base of 5 gives 5 and a base of 100 gives 64. A base of 0 is still
// counted, with nothing to read.
ElementRange element_range(const Variant* base, uint32_t limit) {
  if (base != nullptr && base->kind() == VariantKind::U32)
    return {std::min(base->get<VariantKind::U32>(), limit), true};
  return {limit, false};
}

// Reads elements base + 1 + i, i < count, appending those `take` accepts: leading gaps are
// skipped, the first gap after an element ends the array. Nothing when no element was taken.
template <VariantKind Kind, typename Take>
std::optional<Variant> read_elements(const PropMap* props, uint32_t base_id, uint32_t limit, Take take) {
  const Variant* base = find(props, base_id);
  // A base that already holds the whole list is copied as it is, even when empty.
  if (base != nullptr && base->kind() == Kind) return base->clone();
  const ElementRange range = element_range(base, limit);
  Variant out = Variant::of<Kind>();
  auto& elements = out.get<Kind>();
  // With count 5 and elements 0 and 3 missing, 1 and 2 are taken, 3 ends the array and 4 is not
  // read. Element 1 then sits at index 0 of the list, so list positions need not match element
  // numbers.
  for (uint32_t i = 0; i < range.count; ++i) {
    const Variant* element = find(props, base_id + 1 + i);
    // An element of the wrong kind counts as a gap. take must append exactly when it returns true,
    // because the emptiness of the list tells a leading gap from the end.
    if (element == nullptr || !take(*element, elements)) {
      if (elements.empty()) continue;
      break;
    }
  }
  if (elements.empty()) return std::nullopt;
  return out;
}

bool take_position(const Variant& v, std::vector<Vec3>& out) {
  if (v.kind() != VariantKind::VecXYZ) return false;
  out.push_back(v.get<VariantKind::VecXYZ>());
  return true;
}

// A false or zero element is stored as 0 and is not a gap, so a fire that is out does not end the
// array.
bool take_burning(const Variant& v, std::vector<uint8_t>& out) {
  if (v.kind() == VariantKind::Bool) {
    out.push_back(v.get<VariantKind::Bool>() ? 1 : 0);
  } else if (v.kind() == VariantKind::U32) {
    out.push_back(v.get<VariantKind::U32>() != 0 ? 1 : 0);
  } else {
    return false;
  }
  return true;
}

// The low 8 bits of a U32 or I32 element.
std::optional<uint8_t> voxel_byte(const Variant* v) {
  if (v == nullptr) return std::nullopt;
  if (v->kind() == VariantKind::U32) return static_cast<uint8_t>(v->get<VariantKind::U32>());
  if (v->kind() == VariantKind::I32) return static_cast<uint8_t>(v->get<VariantKind::I32>());
  return std::nullopt;
}

// These are the only names utility_effect_prop lets through in each mode.
constexpr std::array<std::string_view, 6> kSmokeProps = {"m_VoxelFrameData", "m_nVoxelFrameDataSize",
                                                         "m_nVoxelUpdate",   "m_vSmokeDetonationPos",
                                                         "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin"};
constexpr std::array<std::string_view, 3> kFireProps = {"m_firePositions", "m_bFireIsBurning",
                                                        "m_fireParentPositions"};

}  // namespace

std::optional<Variant> fire_positions_prop(const PropMap* props) {
  return read_elements<VariantKind::VecXYZList>(props, first_pass::kFirePositionsBase, kMaxFireElements, take_position);
}

std::optional<Variant> fire_parent_positions_prop(const PropMap* props) {
  return read_elements<VariantKind::VecXYZList>(props, first_pass::kFireParentPositionsBase, kMaxFireElements,
                                                take_position);
}

std::optional<Variant> fire_burning_prop(const PropMap* props) {
  return read_elements<VariantKind::BoolVec>(props, first_pass::kFireIsBurningBase, kMaxFireElements, take_burning);
}

// Unlike the fire arrays, a counted voxel array keeps its gaps, because each byte must stay at its
// element's position.
std::optional<Variant> voxel_frame_data_prop(const PropMap* props) {
  constexpr uint32_t base_id = first_pass::kVoxelFrameDataBase;
  const Variant* base = find(props, base_id);
  if (base != nullptr && base->kind() == VariantKind::U8Vec) return base->clone();
  const ElementRange range = element_range(base, kMaxVoxelElements);
  // With count 4 and only elements 0 and 2 present as 7 and 9, the result is 7, 0, 9, 0. A count
  // of 0 gives an empty list, not an absent value.
  if (range.counted) {
    std::vector<uint8_t> bytes(range.count, 0);
    for (uint32_t i = 0; i < range.count; ++i) bytes[i] = voxel_byte(find(props, base_id + 1 + i)).value_or(0);
    return Variant::of<VariantKind::U8Vec>(std::move(bytes));
  }
  // Without a count the size is unknown, so the gap rules of read_elements decide where the data
  // ends.
  const auto take_byte = [](const Variant& v, std::vector<uint8_t>& out) {
    const auto byte = voxel_byte(&v);
    if (byte) out.push_back(*byte);
    return byte.has_value();
  };
  return read_elements<VariantKind::U8Vec>(props, base_id, kMaxVoxelElements, take_byte);
}

// The pointer leads into the entity table and must not be kept once that entity or the table
// changes.
const PropMap* entity_props(const SecondPassParser& parser, int64_t entity) {
  if (entity < 0 || static_cast<uint64_t>(entity) >= parser.entity_table.size()) return nullptr;
  const EntityRecord& record = parser.entity_table[static_cast<size_t>(entity)];
  return record.empty() ? nullptr : &record.props;
}

bool prop_named(const PropInfo& prop, std::string_view name) {
  return prop.prop_name == name || prop.prop_friendly_name == name;
}

// Null means the prop is a plain one, which the caller reads by its prop_id.
ArrayPropReader array_prop_reader(const PropInfo& prop, bool voxel_array) {
  if (voxel_array && prop_named(prop, "m_VoxelFrameData")) return voxel_frame_data_prop;
  if (prop_named(prop, "m_firePositions")) return fire_positions_prop;
  if (prop_named(prop, "m_bFireIsBurning")) return fire_burning_prop;
  if (prop_named(prop, "m_fireParentPositions")) return fire_parent_positions_prop;
  return nullptr;
}

std::optional<Variant> utility_effect_prop(const PropMap* props, const PropInfo& prop, UtilityMode mode) {
  bool accepted = false;
  if (mode == UtilityMode::Smoke) {
    for (std::string_view name : kSmokeProps) accepted = accepted || prop_named(prop, name);
  } else {
    for (std::string_view name : kFireProps) accepted = accepted || prop_named(prop, name);
  }
  // A prop outside the mode's set gives the same empty result as an accepted prop the entity does
  // not hold.
  if (!accepted) return std::nullopt;
  if (const ArrayPropReader reader = array_prop_reader(prop, mode == UtilityMode::Smoke)) return reader(props);
  const Variant* v = find(props, prop.prop_id);
  if (v == nullptr) return std::nullopt;
  return v->clone();
}

}  // namespace kestrix::second_pass
