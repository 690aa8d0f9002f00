// SecondPassParser: the state of one second-pass segment and its frame loop. A segment reads
// the demo from a start offset (the first frame, or a full-packet frame) with everything the
// first pass collected, routes every packet message to its handler and keeps the entity and
// player tables, the event rows and the records the segment hands back (SecondPassOutput).
// Members are public: the message handlers of this folder read and write them directly.
// One parser is used by one thread; the shared members point at read-only data that must
// outlive it (the first pass's parser, the settings, the demo bytes, the lookup table).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/first_pass_output.h"
#include "kestrix/parser/profile/loop_profile.h"
#include "kestrix/parser/profile/property_profiler.h"
#include "kestrix/parser/second_pass/collectors/sparse_scalar.h"
#include "kestrix/parser/second_pass/collectors/tick_set.h"
#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/entities/team_numbers.h"
#include "kestrix/parser/second_pass/events/event_row.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/second_pass/items/item_caches.h"
#include "kestrix/parser/second_pass/second_pass_records.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_handler.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// Told after every packet-entities message a segment applied (tests and diagnostics compare
// the entity table with another decoder's state at these points).
class PacketEntitiesObserver {
 public:
  virtual ~PacketEntitiesObserver() = default;
  virtual void on_packet_entities(const SecondPassParser& parser, bool from_full_packet) = 0;
};

// Entries of feature_flags.
inline constexpr size_t kFeatureDecodeFilter = 0;
inline constexpr size_t kFeatureEvents = 1;
inline constexpr size_t kFeatureVoice = 2;
inline constexpr size_t kFeatureItemDrops = 3;
inline constexpr size_t kFeatureEndOfMatch = 4;
inline constexpr size_t kFeatureCollectorStep = 5;

// A string table the demo created, by table id (update messages address tables by it).
using CreatedTable = first_pass::CreatedStringTable;

// Whether an event of a name is wanted: named in the list, or the list's first entry is "all"
// (an "all" further down does not count). One hash probe per event, however long the list.
class EventNameFilter {
 public:
  EventNameFilter() = default;
  explicit EventNameFilter(const std::vector<std::string>& names)
      : all_(!names.empty() && names.front() == "all"), names_(names.begin(), names.end()) {}
  bool wanted(std::string_view name) const { return all_ || (!names_.empty() && names_.count(name) != 0); }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  bool all_ = false;
  std::unordered_set<std::string, TextHash, std::equal_to<>> names_;
};

struct SecondPassParser {
  // Builds the parser for the segment starting at `start_offset` from a copy of the first
  // pass's result (consumed). Never fails.
  SecondPassParser(first_pass::FirstPassOutput first_pass, uint64_t start_offset, bool single_segment,
                   std::optional<uint64_t> end_limit, const std::array<bool, 6>& feature_flags);
  SecondPassParser(const SecondPassParser&) = delete;
  SecondPassParser& operator=(const SecondPassParser&) = delete;
  SecondPassParser(SecondPassParser&&) = default;

  // Reads frames from `position` until the stop frame, the end of the data, the segment's
  // closing full packet or the first error. Errors: Cancelled, UnknownDemoCmd,
  // DecompressionFailure, MalformedMessage and every error of the message handlers.
  Status run(std::span<const uint8_t> data);

  // Frame handlers (public so each can be driven on its own).
  Status handle_packet_frame(std::span<const uint8_t> payload);
  Status handle_full_packet_frame(std::span<const uint8_t> payload, bool handle);

  // --- Shared inputs (read-only, owned elsewhere) ---
  const ParseSettings* settings = nullptr;
  const first_pass::PropController* prop_controller = nullptr;
  const first_pass::ClassTable* server_classes = nullptr;  // with each class's field table
  const first_pass::GameEventDescriptors* game_event_list = nullptr;

  std::span<const FieldPathLookupEntry> field_path_table;
  const std::atomic<bool>* cancel_flag = nullptr;

  // --- Taken over from the first pass ---
  first_pass::StringTableState tables;       // string tables, baselines, player infos
  std::vector<std::optional<CreatedTable>> created_tables;  // by table id
  SharedTickSet wanted_ticks;  // never null
  std::unordered_set<uint64_t> wanted_players;
  std::vector<std::string> wanted_events;
  EventNameFilter event_filter;  // of wanted_events
  std::optional<float> tick_interval;
  bool collect_field_names = false;

  // --- Derived at construction ---
  std::vector<size_t> dense_prop_indexes;     // PropInfo positions the per-tick collectors fill
  std::vector<uint8_t> projection_kinds;      // one per PropInfo
  std::vector<uint8_t> special_id_flags;      // kFlag* bits by prop id
  std::vector<uint32_t> props_by_class;       // most props a created entity of the class arrived with
  std::optional<std::vector<uint8_t>> decode_filter;  // by field prop id (below kFieldPropIdEnd): 1 = needed
  bool plain_player_props = false;
  bool profile_enabled = false;
  bool debug_print = false;
  bool usercmd_wanted = false;
  bool parse_entities = false;
  bool projectiles_wanted = false;
  bool smoke_voxels_wanted = false;
  bool infernos_wanted = false;
  std::array<bool, 6> feature_flags{};
  bool single_segment = false;
  bool starts_at_full_packet = false;  // the start offset is a full-packet frame's

  // --- Position, ticks, counters ---
  uint64_t start_offset = 0;
  uint64_t position = 0;
  std::optional<uint64_t> end_limit;
  int32_t frame_tick = -99999;
  int32_t net_tick = 0;
  uint32_t full_packets_handled = 0;
  profile::LoopProfile profile;

  // --- Decoding state ---
  std::vector<FieldPath> field_paths;  // reused by every entity update
  EntityTable entity_table;
  std::array<std::optional<uint32_t>, kTeamSlots> team_entities{};  // by team_slot
  std::optional<uint32_t> rules_entity;
  std::optional<uint32_t> bomb_entity;
  uint64_t entity_state_version = 0;
  PlayerTable player_table;
  std::unordered_set<std::string> updated_field_names;
  // By class id and field-node position: the node's listed name is in updated_field_names.
  std::vector<std::vector<bool>> named_field_nodes;
  std::unordered_set<std::string> seen_event_names;
  std::set<std::optional<uint64_t>> first_connect_steamids;  // players given a first-connect row

  // --- Outputs and collector state ---
  std::vector<EventRow> events;
  PropColumns prop_columns;
  std::unordered_map<uint64_t, PropColumns> player_prop_columns;
  std::unordered_map<std::string, std::string> text_map;
  std::vector<VoiceRecord> voice_records;
  std::vector<ItemRecord> skins;
  std::vector<ItemRecord> item_drops;
  std::vector<MatchEndPlayer> match_end_players;
  std::set<int32_t> projectile_entities;
  std::set<int32_t> inferno_entities;
  std::unordered_map<uint32_t, size_t> projectile_rows;
  // The last smoke and fire change row of each entity (smoke_fire_rows.h).
  std::unordered_map<uint32_t, std::vector<std::optional<Variant>>> smoke_signatures;
  std::unordered_map<uint32_t, std::vector<std::optional<Variant>>> fire_signatures;
  // Inventory and cosmetic values by entity; the prop readers take the parser read-only and
  // fill these as they go (one thread per parser).
  mutable ItemCaches item_caches;

  // --- Per-tick player rows (collect_data, sparse_scalar) ---
  // The per-PropInfo column array the fast player rows fill (absent: rows go by prop id into
  // prop_columns); dense_prop_indexes lists the positions a row computes.
  std::optional<std::vector<LazyColumn>> deferred_columns;
  std::optional<SparseScalarColumns> sparse_columns;
  std::optional<profile::PropertyProfiler> property_profile;
  bool reduced_row_context = false;  // rows resolve only the pawn, controller and rules entities

  // The players' command state, while "usercmd_" props are wanted.
  UserCmdState usercmd;

  PacketEntitiesObserver* entity_observer = nullptr;

  // Work buffers of a run, reused by every frame and message.
  std::vector<uint8_t> decompress_buffer;
  std::vector<uint8_t> message_buffer;
  std::vector<uint8_t> scratch;
  Variant scratch_value;

  // What decoding a field value needs.
  const first_pass::SpecialPropIds& special_ids() const { return prop_controller->special_ids(); }
};

// Records the name as met and tells whether the parse wants the event (EventNameFilter).
bool record_event_name(SecondPassParser& parser, std::string_view name);

// The host process's argument list, and whether it switches the entity update's debug lines
// on: a third entry (the program counting as the first) that is exactly "true".
std::vector<std::string> host_arguments();
bool debug_lines_wanted(const std::vector<std::string>& arguments);

}  // namespace kestrix::second_pass
