// Test support of the alias rewrite: a read-only writer pass that collects every carrier of
// player names and ids in a demo, and a raw frame listing, so tests can compare a rewritten
// demo with its input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tessel/stream/reader/demo_frame.h"

namespace dezi::player_aliases::testing {

struct DemoNames {
  std::map<uint64_t, std::set<std::string>> userinfo_names;     // xuid -> names in "userinfo"
  std::set<uint64_t> userinfo_xuids;                            // non-zero xuids of human entries
  std::set<uint64_t> userinfo_steamids;                         // non-zero steamids
  std::map<uint64_t, std::set<std::string>> controller_names;   // m_steamID -> m_iszPlayerName values
  std::set<uint64_t> controller_ids;                            // every m_steamID of a controller
  std::vector<std::string> event_names;                         // name/oldname/newname texts of events
  std::vector<std::string> end_match_names;                     // names in end-of-match data
};

// One pass over the demo; nothing is written.
tessel::Result<DemoNames> collect_names(const std::filesystem::path& demo);

// Every frame after the 16-byte header, payloads as stored.
tessel::Result<std::vector<tessel::stream::DemoFrame>> raw_frames(const std::filesystem::path& demo);

}  // namespace dezi::player_aliases::testing
