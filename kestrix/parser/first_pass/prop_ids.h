// Prop ids, space by space: the id a prop gets says what kind of prop it is, and the second
// pass picks its handling by the space an id falls in. The spaces, lowest first:
//
//   1000 ..             one per value field of the walked classes, in walk order (below 100000)
//   100000 + n          button n of the user command's button state (custom_props)
//   500000, + 1 + k     m_hMyWeapons, and its element k
//   700000, + 1 + k     a smoke's voxel frame data, and its byte k (k < 4096)
//   710000, 720000,     a fire's cell positions, burning flags and parent positions, and
//   730000, + 1 + k     their cell k (k < 128)
//   1111111             m_iAmmo; its element 14 (flashbangs) is 2222222
//   1111120 + k         m_pReserveAmmo, element k (k < 2)
//   10000000 + n,       a weapon's item attribute n (n < 64): its value, its definition index
//   11000000 + n
//   20000000 + n,       the pawn's item attribute n (the gloves): its value, its definition
//   21000000 + n        index
//   100000000 ..        custom props: values no single field holds (custom_props)
//   200000000 + k ..    the pawn's purchase and sell-back records, entry k (k < 100000), five
//   600000000 + k       spaces; only their changes are looked at, they are never stored
//
// A few custom props keep ids of their own outside these spaces (custom_props).
#pragma once

#include <cstdint>

namespace kestrix::first_pass {

using PropId = uint32_t;

inline constexpr PropId kFirstFieldPropId = 1000;
// Ids below this are send-table fields (the second pass's decode filter covers them).
inline constexpr PropId kFieldPropIdEnd = 100000;
inline constexpr PropId kButtonPropIdBase = 100000;

// Array-like fields: the base is the field's own id, element k is base + 1 + k. Ids below the
// first base are used as the walk gave them.
inline constexpr PropId kMyWeaponsBase = 500000;
inline constexpr PropId kVoxelFrameDataBase = 700000;
inline constexpr PropId kFirePositionsBase = 710000;
inline constexpr PropId kFireIsBurningBase = 720000;
inline constexpr PropId kFireParentPositionsBase = 730000;
inline constexpr uint32_t kVoxelFrameDataElements = 4096;
inline constexpr uint32_t kFireCellElements = 128;

inline constexpr PropId kAmmoPropId = 1111111;
inline constexpr uint32_t kFlashbangAmmoSlot = 14;
inline constexpr PropId kFlashbangAmmoPropId = 2222222;
inline constexpr PropId kReserveAmmoPropId = 1111120;

// Item attributes: base + the attribute's place in the list (below kItemAttributeSlots).
inline constexpr PropId kWeaponAttributeValueBase = 10000000;
inline constexpr PropId kWeaponAttributeDefinitionBase = 11000000;
inline constexpr PropId kPawnAttributeValueBase = 20000000;
inline constexpr PropId kPawnAttributeDefinitionBase = 21000000;
inline constexpr uint32_t kItemAttributeSlots = 64;

inline constexpr PropId kTickPropId = 100000013;
inline constexpr PropId kSteamidPropId = 100000014;
inline constexpr PropId kNamePropId = 100000015;

// Purchase and sell-back records: base + entry, entries below kPurchaseRecordEntries. They are
// the highest ids: every id from kPurchaseCountBase up is one of them or a custom prop.
inline constexpr PropId kPurchaseCountBase = 200000000;          // m_nCount
inline constexpr PropId kSellbackDefinitionBase = 300000000;     // m_unDefIdx
inline constexpr PropId kSellbackCostBase = 400000000;           // m_nCost
inline constexpr PropId kSellbackItemBase = 500000000;           // m_hItem
inline constexpr PropId kPurchaseDefinitionBase = 600000000;     // m_nItemDefIndex
inline constexpr uint32_t kPurchaseRecordEntries = 100000;

}  // namespace kestrix::first_pass
