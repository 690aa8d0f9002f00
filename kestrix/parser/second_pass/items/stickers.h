// Stickers from a weapon's item attributes: attribute definition indexes 113 to 132 carry,
// four per slot, a sticker's id, wear, scale and rotation; 278 to 287 its x and y offsets.
// A slot may be written more than once, each sticker id opening a new layer; per slot the
// first layer with a known sticker and sane values is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// (attribute definition index, the value's raw 32 bits), in attribute order.
using StickerAttribute = std::pair<uint32_t, uint32_t>;

// The stickers in slot order (at most one per slot 0 to 4); names from the sticker table.
std::vector<Sticker> stickers_from_attributes(std::span<const StickerAttribute> attributes);

// The process-wide empty sticker list, shared by every empty result.
const SharedList<Sticker>& empty_sticker_list();

}  // namespace kestrix::second_pass
