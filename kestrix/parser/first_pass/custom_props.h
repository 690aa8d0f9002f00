// Custom props: props that no single field holds (computed values, buttons, and the always
// registered "tick", "steamid" and "name"), with fixed ids; PropController's
// register_custom_props adds the wanted ones after the last serializer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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
inline constexpr uint32_t kGameTimePropId = 100000002;

// In registration order (the order decides the button ids).
std::span<const ButtonProp> button_props();
std::span<const CustomProp> custom_props();

}  // namespace kestrix::first_pass
