/*
 * Checks the generated tables through what their users see: size(), the slot range and
 * lookup_id_name. One test compares fixed row counts with a sweep over the slots, the next looks
 * up single keys inside the tables, in gaps and far outside, and the last compares the raw bytes
 * of a non-ASCII name. The expected counts and names are written out here, so data that adds,
 * drops or renames a listed entry needs a matching edit in these lists.
 */
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kestrix::id_names {
namespace {

TEST(IdNameTables, RowCounts) {
  struct Case {
    const char* name;
    const IdNameTable& table;
    size_t rows;
  } cases[] = {
      {"weapon", kWeaponNames, 74},
      {"paint kit", kPaintKitNames, 1428},  // every finish of the item data
      {"sticker", kStickerNames, 10180},    // every sticker kit of the item data
      {"agent", kAgentNames, 141},
      {"teammate colour", kTeammateColourNames, 5},
      {"hit group", kHitGroupNames, 10},
      {"round-end reason", kRoundEndReasonNames, 21},
      {"round winner", kRoundWinnerNames, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.size(), c.rows);
    size_t found = 0;
    // The sweep runs over slots, not rows, because the key range has gaps: hit group 9 has no name
    // although 8 and 10 do. A gap gives nothing and is not counted, so the hits have to add up to
    // the row count.
    for (uint32_t offset = 0; offset < c.table.slots.size(); ++offset) {
      if (lookup_id_name(c.table, c.table.first_key + offset)) ++found;
    }
    EXPECT_EQ(found, c.rows);  // every row is reachable through exactly one key
  }
}

// Names are compared exactly, case included: weapon 41 is "Knife" while 42 is "knife".
TEST(IdNameTables, Lookups) {
  struct Case {
    const char* table_name;
    const IdNameTable& table;
    uint32_t key;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"weapon", kWeaponNames, 1, "Desert Eagle"},
      {"weapon", kWeaponNames, 41, "Knife"},
      {"weapon", kWeaponNames, 42, "knife"},
      {"weapon", kWeaponNames, 59, "knife_t"},
      {"weapon", kWeaponNames, 43, "Flashbang"},
      {"weapon", kWeaponNames, 49, "C4 Explosive"},
      {"weapon", kWeaponNames, 51, "Kevlar & Helmet"},
      {"weapon", kWeaponNames, 526, "Kukri Knife"},
      {"weapon", kWeaponNames, 0, std::nullopt},
      {"weapon", kWeaponNames, 5, std::nullopt},
      {"weapon", kWeaponNames, 527, std::nullopt},
      {"weapon", kWeaponNames, 4294967295u, std::nullopt},  // the callers' absent id
      {"paint kit", kPaintKitNames, 0, std::nullopt},
      {"paint kit", kPaintKitNames, 1, std::nullopt},
      {"paint kit", kPaintKitNames, 2, "Groundwater"},
      {"paint kit", kPaintKitNames, 3, "Candy Apple"},
      {"paint kit", kPaintKitNames, 5, "Forest DDPAT"},
      {"paint kit", kPaintKitNames, 852, "Doppler"},
      {"paint kit", kPaintKitNames, 10088, "Unhinged"},
      {"paint kit", kPaintKitNames, 10089, std::nullopt},
      {"sticker", kStickerNames, 0, "default"},
      {"sticker", kStickerNames, 1, "Shooter"},
      {"sticker", kStickerNames, 10313, "ZywOo (Gold, Champion) | Budapest 2025"},
      {"sticker", kStickerNames, 10314, std::nullopt},
      {"agent", kAgentNames, 4613, "customplayer_tm_professional_varf5"},
      {"agent", kAgentNames, 4780, "customplayer_tm_jungle_raider_variantb2"},
      {"agent", kAgentNames, 5036, "customplayer_t_map_based"},
      {"agent", kAgentNames, 5037, "customplayer_ct_map_based"},
      {"agent", kAgentNames, 4612, std::nullopt},
      {"agent", kAgentNames, 5603, std::nullopt},
      {"teammate colour", kTeammateColourNames, 0, "blue"},
      {"teammate colour", kTeammateColourNames, 4, "purple"},
      {"teammate colour", kTeammateColourNames, 5, std::nullopt},
      {"hit group", kHitGroupNames, 1, "head"},
      {"hit group", kHitGroupNames, 8, "neck"},
      {"hit group", kHitGroupNames, 9, std::nullopt},
      {"hit group", kHitGroupNames, 10, "gear"},
      {"round-end reason", kRoundEndReasonNames, 0, "still_in_progress"},
      {"round-end reason", kRoundEndReasonNames, 6, "RoundEndReasonTerroristsStopped"},
      {"round-end reason", kRoundEndReasonNames, 13, "RoundEndReasonHostagesNotRescued"},
      {"round-end reason", kRoundEndReasonNames, 20, "ct_reached_hostage"},
      {"round-end reason", kRoundEndReasonNames, 21, std::nullopt},
      {"round winner", kRoundWinnerNames, 1, "T"},
      {"round winner", kRoundWinnerNames, 7, "CT"},
      {"round winner", kRoundWinnerNames, 18, "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table_name << " " << c.key);
    // Both sides are optionals, so an expected nullopt matches only a missing row; a row with an
    // empty name would fail.
    EXPECT_EQ(lookup_id_name(c.table, c.key), c.expected);
  }
  // These reasons have no winning side, so the winner table leaves them out: 21 round-end reasons
  // less these six give the 15 rows that RowCounts expects.
  for (uint32_t reason : {0u, 2u, 3u, 10u, 15u, 16u}) {
    EXPECT_EQ(lookup_id_name(kRoundWinnerNames, reason), std::nullopt) << reason;
  }
}

// C3 B6 is the two-byte UTF-8 form of one letter. The hex escape in the literal ends at the "l"
// because that is no hex digit; a following a to f would be read as part of the escape.
TEST(IdNameTables, NonAsciiNamesKeepTheirUtf8Bytes) {
  // The generator writes non-ASCII bytes as octal escapes; they must come back unchanged.
  EXPECT_EQ(lookup_id_name(kPaintKitNames, 145), "Wurst H\xC3\xB6lle");
}

}  // namespace
}  // namespace kestrix::id_names
