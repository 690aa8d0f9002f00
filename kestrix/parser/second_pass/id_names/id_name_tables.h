// The module's id-to-name tables, generated into id_name_tables_data.cpp from the item data
// and fixed_id_names.tsv. Look them up with lookup_id_name (id_name_table.h).
#pragma once

#include "kestrix/parser/second_pass/id_names/id_name_table.h"

namespace kestrix::id_names {

extern const IdNameTable kWeaponNames;          // item definition index -> weapon name
extern const IdNameTable kPaintKitNames;        // paint kit id -> English finish name
extern const IdNameTable kStickerNames;         // sticker kit id -> English display name
extern const IdNameTable kAgentNames;           // agent item definition index -> model name
extern const IdNameTable kTeammateColourNames;  // m_iCompTeammateColor -> colour name
extern const IdNameTable kHitGroupNames;        // hit group number -> hit group name
extern const IdNameTable kRoundEndReasonNames;  // m_eRoundWinReason -> reason name
extern const IdNameTable kRoundWinnerNames;     // round-end reason -> winning side

}  // namespace kestrix::id_names
