/*
 * Sorts a flat, ordered run of attribute pairs into per-slot fields, then turns those into at most
 * one sticker per slot. The first pass writes raw bits into the newest layer and starts another
 * when a slot that already has an id gets an id again. The second pass goes through the slots in
 * order and tries their layers oldest first until one gives a sticker. Values are checked only in
 * the second pass, so a bad value still occupies its layer.
 */
#include "kestrix/parser/second_pass/items/stickers.h"

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "kestrix/parser/second_pass/id_names/id_name_tables.h"

namespace kestrix::second_pass {
namespace {

constexpr uint32_t kSlots = 5;
constexpr uint32_t kFirstStickerIndex = 113;  // id, wear, scale, rotation per slot
constexpr uint32_t kFirstOffsetIndex = 278;   // x, y per slot

struct SlotFields {
  std::optional<uint32_t> id, wear, x, y, scale, rotation;
};
using Layer = std::array<SlotFields, kSlots>;

float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }

std::optional<Sticker> sticker_of(const SlotFields& f, uint32_t slot) {
  if (!f.id) return std::nullopt;
  const auto name = id_names::lookup_id_name(id_names::kStickerNames, *f.id);
  if (!name) return std::nullopt;
  // An absent, negative or NaN wear fails the comparison and becomes 0.0. Positive infinity passes
  // it and is turned away on the next line.
  const float wear = f.wear && as_float(*f.wear) > 0.0f ? as_float(*f.wear) : 0.0f;
  if (!std::isfinite(wear) || wear > 1.0f) return std::nullopt;
  const float x = f.x ? as_float(*f.x) : 0.0f;
  const float y = f.y ? as_float(*f.y) : 0.0f;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  std::optional<float> scale, rotation;
  if (f.scale) scale = as_float(*f.scale);
  if (f.rotation) rotation = as_float(*f.rotation);
  if ((scale && !std::isfinite(*scale)) || (rotation && !std::isfinite(*rotation))) return std::nullopt;
  return Sticker{slot, std::string(*name), wear, *f.id, x, y, scale, rotation};
}

}  // namespace

std::vector<Sticker> stickers_from_attributes(std::span<const StickerAttribute> attributes) {
  std::vector<Layer> layers(1);
  for (const auto& [index, bits] : attributes) {
    if (index >= kFirstStickerIndex && index < kFirstStickerIndex + 4 * kSlots) {
      // Index 119 is 6 past the first, so slot 1 with remainder 2, its scale.
      const uint32_t slot = (index - kFirstStickerIndex) / 4;
      switch ((index - kFirstStickerIndex) % 4) {
        case 0:
          // Layers span all slots: a repeated id in one slot also sends the later writes of every
          // other slot to the new layer.
          if (layers.back()[slot].id) layers.emplace_back();
          layers.back()[slot].id = bits != 0 ? std::optional(bits) : std::nullopt;
          break;
        case 1: layers.back()[slot].wear = bits; break;
        case 2: layers.back()[slot].scale = bits; break;
        case 3: layers.back()[slot].rotation = bits; break;
      }
    } else if (index >= kFirstOffsetIndex && index < kFirstOffsetIndex + 2 * kSlots) {
      SlotFields& f = layers.back()[(index - kFirstOffsetIndex) / 2];
      ((index - kFirstOffsetIndex) % 2 == 0 ? f.x : f.y) = bits;
    }
  }
  std::vector<Sticker> out;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    for (const Layer& layer : layers) {
      if (auto sticker = sticker_of(layer[slot], slot)) {
        out.push_back(std::move(*sticker));
        break;
      }
    }
  }
  return out;
}

const SharedList<Sticker>& empty_sticker_list() {
  // Built on the first call and kept, so callers can compare the pointer itself.
  static const SharedList<Sticker> empty = std::make_shared<const std::vector<Sticker>>();
  return empty;
}

}  // namespace kestrix::second_pass
