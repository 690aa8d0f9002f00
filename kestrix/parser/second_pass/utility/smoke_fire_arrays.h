// The array props of smokes and fires put back together. The entity update keeps each
// element of m_VoxelFrameData, m_firePositions, m_bFireIsBurning and m_fireParentPositions
// under an element id of its own (base + 1 + i) and the array field itself (its length)
// under the base id; these readers turn one entity's elements into one value.
// utility_effect_prop reads a wanted prop of a smoke or a fire for the change rows and
// refuses the props of the other kind of entity.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/entities/prop_map.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// Most elements read of the voxel bytes and of each fire array.
inline constexpr uint32_t kMaxVoxelElements = 4096;
inline constexpr uint32_t kMaxFireElements = 128;

// Readers over an entity's props (null: no entity). With a base value of the result's kind
// that value is the result; with a U32 count the first min(count, limit) elements are read;
// otherwise up to the limit, skipping leading gaps and stopping at the first gap after an
// element. The voxel bytes with a count are exactly that many (a missing element is 0).
std::optional<Variant> fire_positions_prop(const PropMap* props);
std::optional<Variant> fire_burning_prop(const PropMap* props);
std::optional<Variant> fire_parent_positions_prop(const PropMap* props);
std::optional<Variant> voxel_frame_data_prop(const PropMap* props);

// The props of entity `entity` in the segment's table, or null for an index out of range or
// an empty slot.
const PropMap* entity_props(const SecondPassParser& parser, int64_t entity);

// The reader for an array prop's name, or null for a name that is none of the four
// (`voxel_array` false: m_VoxelFrameData is read like any other prop).
using ArrayPropReader = std::optional<Variant> (*)(const PropMap*);
ArrayPropReader array_prop_reader(const first_pass::PropInfo& prop, bool voxel_array);

// Whether the prop's key name or its caller's name is exactly `name`.
bool prop_named(const first_pass::PropInfo& prop, std::string_view name);

enum class UtilityMode : uint8_t { Smoke, Fire };

// A wanted prop of a smoke (mode Smoke) or a fire (mode Fire): the array readers for the
// array names, the stored value for the mode's other names, nothing for any other prop.
std::optional<Variant> utility_effect_prop(const PropMap* props, const first_pass::PropInfo& prop, UtilityMode mode);

}  // namespace kestrix::second_pass
