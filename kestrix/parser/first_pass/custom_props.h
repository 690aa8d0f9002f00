// Custom props: props that no single field holds (computed values, buttons, and the always
// registered "tick", "steamid" and "name"), with fixed ids; PropController's
// register_custom_props adds the wanted ones after the last serializer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kestrix/parser/first_pass/prop_ids.h"

namespace kestrix::first_pass {

struct ButtonProp {
  std::string_view name;
  uint64_t mask;  // the button's bit in the user command's button state
};
struct CustomProp {
  std::string_view name;
  uint32_t id;
};

inline constexpr size_t kButtonCount = 14;
inline constexpr size_t kCustomPropCount = 48;

// The custom props' fixed ids, named as the props are (the table in custom_props.cpp pairs
// each name with its id). The three always registered ones are kTickPropId, kSteamidPropId
// and kNamePropId (prop_ids.h).
namespace custom_prop {
inline constexpr PropId kInventory = 100000000;
inline constexpr PropId kIsAlive = 100000001;
inline constexpr PropId kGameTime = 100000002;
inline constexpr PropId kEntityId = 100000003;
inline constexpr PropId kVelocityX = 100000004;  // then Y, Z
inline constexpr PropId kVelocityY = 100000005;
inline constexpr PropId kVelocityZ = 100000006;
inline constexpr PropId kVelocity = 100000007;
inline constexpr PropId kUserId = 100000008;
inline constexpr PropId kAgentSkin = 100000009;
inline constexpr PropId kWeaponName = 100000010;
inline constexpr PropId kPitch = 100000012;
inline constexpr PropId kX = 100000016;  // then Y, Z
inline constexpr PropId kY = 100000017;
inline constexpr PropId kZ = 100000018;
inline constexpr PropId kWeaponStickers = 100000019;
inline constexpr PropId kServerTick = 100000020;
inline constexpr PropId kWeaponReserveAmmoSecondary = 100000021;
inline constexpr PropId kUsercmdViewangleX = 100000022;  // then Y, Z
inline constexpr PropId kUsercmdViewangleY = 100000023;
inline constexpr PropId kUsercmdViewangleZ = 100000024;
inline constexpr PropId kUsercmdForwardMove = 100000025;
inline constexpr PropId kUsercmdImpulse = 100000026;
inline constexpr PropId kUsercmdMouseDx = 100000027;
inline constexpr PropId kUsercmdMouseDy = 100000028;
inline constexpr PropId kUsercmdButtonstate1 = 100000029;  // then 2, 3
inline constexpr PropId kUsercmdButtonstate2 = 100000030;
inline constexpr PropId kUsercmdButtonstate3 = 100000031;
inline constexpr PropId kUsercmdConsumedServerAngleChanges = 100000032;
inline constexpr PropId kUsercmdLeftMove = 100000033;
inline constexpr PropId kUsercmdWeaponSelect = 100000034;
inline constexpr PropId kUsercmdLeftHandDesired = 100000039;
inline constexpr PropId kUsercmdAttack1StartHistoryIndex = 100000040;
inline constexpr PropId kUsercmdAttack2StartHistoryIndex = 100000041;
inline constexpr PropId kUsercmdUpMove = 100000043;
inline constexpr PropId kYaw = 100000111;
inline constexpr PropId kUsercmdInputHistory = 100001000;
inline constexpr PropId kUsercmdSubtickMoves = 100001001;
inline constexpr PropId kUsercmdClientTick = 100001002;
inline constexpr PropId kInventoryAsIds = 100100020;
inline constexpr PropId kIsAirborne = 100100021;
inline constexpr PropId kInventoryAsBitmask = 100100026;
inline constexpr PropId kInventoryWeaponCosmetics = 100100027;
// Registered for grenade rows only.
inline constexpr PropId kGrenadeType = 100100022;
inline constexpr PropId kGrenadeX = 100100023;
inline constexpr PropId kGrenadeY = 100100024;
inline constexpr PropId kGrenadeZ = 100100025;
// Outside the custom space: the cosmetic props share the item-attribute spaces' first ids.
inline constexpr PropId kWeaponSkinId = 10000000;
inline constexpr PropId kWeaponPaintSeed = 10000001;
inline constexpr PropId kWeaponFloat = 10000002;
inline constexpr PropId kGlovePaintId = 20000000;
inline constexpr PropId kGlovePaintSeed = 20000001;
inline constexpr PropId kGlovePaintFloat = 20000002;
inline constexpr PropId kGloveSkin = 20000003;
inline constexpr PropId kActiveWeaponOriginalOwner = 6942000;
inline constexpr PropId kWeaponSkin = 420420420;
}  // namespace custom_prop

// In registration order (the order decides the button ids).
std::span<const ButtonProp> button_props();
std::span<const CustomProp> custom_props();

}  // namespace kestrix::first_pass
