/*
 * Describes the item preview message and its sticker submessage as protobuf field tables. Two
 * private arrays tie field numbers and kinds to struct members, and the definitions at the end
 * turn them into the constant kTable of each struct. The block refers to the sticker struct three
 * times, so one sticker layout serves three separate lists.
 */
#include "tessel/proto/messages/econ_item_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;
using Sticker = CEconItemPreviewDataBlockSticker;
using Block = CEconItemPreviewDataBlock;

// wear, scale, rotation and the offsets are four-byte floats; the rest are varints. The tag of
// wear is 3 * 8 + 5 = 29 (0x1D), where 5 is the 32-bit wire type.
constexpr wire::FieldInfo kStickerFields[] = {
    wire::field<&Sticker::slot, FieldKind::Uint32>(1, "slot"),
    wire::field<&Sticker::sticker_id, FieldKind::Uint32>(2, "sticker_id"),
    wire::field<&Sticker::wear, FieldKind::Float>(3, "wear"),
    wire::field<&Sticker::scale, FieldKind::Float>(4, "scale"),
    wire::field<&Sticker::rotation, FieldKind::Float>(5, "rotation"),
    wire::field<&Sticker::tint_id, FieldKind::Uint32>(6, "tint_id"),
    wire::field<&Sticker::offset_x, FieldKind::Float>(7, "offset_x"),
    wire::field<&Sticker::offset_y, FieldKind::Float>(8, "offset_y"),
    wire::field<&Sticker::offset_z, FieldKind::Float>(9, "offset_z"),
    wire::field<&Sticker::pattern, FieldKind::Uint32>(10, "pattern"),
    wire::field<&Sticker::highlight_reel, FieldKind::Uint32>(11, "highlight_reel"),
    wire::field<&Sticker::wrapped_sticker, FieldKind::Uint32>(12, "wrapped_sticker"),
};

// Unlike wear in a sticker, paintwear is declared as an integer, so it must not be switched to
// Float to match. From number 16 on a tag takes two bytes: dropreason gives 16 * 8 + 0 = 128,
// written as 80 01. Numbers 12, 20 and 22 share one element type, so mixing them up would compile
// and fill the wrong list.
constexpr wire::FieldInfo kBlockFields[] = {
    wire::field<&Block::accountid, FieldKind::Uint32>(1, "accountid"),
    wire::field<&Block::itemid, FieldKind::Uint64>(2, "itemid"),
    wire::field<&Block::defindex, FieldKind::Uint32>(3, "defindex"),
    wire::field<&Block::paintindex, FieldKind::Uint32>(4, "paintindex"),
    wire::field<&Block::rarity, FieldKind::Uint32>(5, "rarity"),
    wire::field<&Block::quality, FieldKind::Uint32>(6, "quality"),
    wire::field<&Block::paintwear, FieldKind::Uint32>(7, "paintwear"),
    wire::field<&Block::paintseed, FieldKind::Uint32>(8, "paintseed"),
    wire::field<&Block::killeaterscoretype, FieldKind::Uint32>(9, "killeaterscoretype"),
    wire::field<&Block::killeatervalue, FieldKind::Uint32>(10, "killeatervalue"),
    wire::field<&Block::customname, FieldKind::String>(11, "customname"),
    wire::message_field<&Block::stickers>(12, "stickers"),
    wire::field<&Block::inventory, FieldKind::Uint32>(13, "inventory"),
    wire::field<&Block::origin, FieldKind::Uint32>(14, "origin"),
    wire::field<&Block::questid, FieldKind::Uint32>(15, "questid"),
    wire::field<&Block::dropreason, FieldKind::Uint32>(16, "dropreason"),
    wire::field<&Block::musicindex, FieldKind::Uint32>(17, "musicindex"),
    wire::field<&Block::entindex, FieldKind::Int32>(18, "entindex"),
    wire::field<&Block::petindex, FieldKind::Uint32>(19, "petindex"),
    wire::message_field<&Block::keychains>(20, "keychains"),
    wire::field<&Block::style, FieldKind::Uint32>(21, "style"),
    wire::message_field<&Block::variations>(22, "variations"),
    wire::field<&Block::upgrade_level, FieldKind::Uint32>(23, "upgrade_level"),
};

}  // namespace

// Stickers, keychains and variations all go by this one name, so the name alone does not tell
// which list an element came from.
constinit const wire::MessageTable CEconItemPreviewDataBlockSticker::kTable =
    wire::make_table<CEconItemPreviewDataBlockSticker>("CEconItemPreviewDataBlock.Sticker", kStickerFields);
constinit const wire::MessageTable CEconItemPreviewDataBlock::kTable =
    wire::make_table<CEconItemPreviewDataBlock>("CEconItemPreviewDataBlock", kBlockFields);

}  // namespace tessel::proto
