/*
 * Reads a demo back for tests in two ways. collect_names runs the demo through a writer with a
 * rewriter attached that changes nothing and notes the ids and names it meets in the string table,
 * the player controllers, game events and the end-of-match message. raw_frames skips the header
 * and returns the frames without interpreting their payload, for comparison one by one.
 */
#include "dezi_zizozude_verizure/player_aliases/testing/name_probe.h"

#include <memory>

#include "tessel/entity/entity.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace dezi::player_aliases::testing {
namespace {

namespace writer = tessel::parser::demo::writer;
namespace proto = tessel::proto;

// A rewriter used purely as an observer: its hooks keep what they are given, and what they see
// piles up in names over the whole run.
class NameProbe final : public writer::DemoRewriter {
 public:
  // Lists the three kinds of data that the hooks below read: packet messages, string-table entries
  // and entity fields.
  writer::RewriteInterests interests() const override {
    return writer::RewriteInterests::PACKET_MESSAGE | writer::RewriteInterests::STRING_TABLE_ENTRIES |
           writer::RewriteInterests::ENTITY_FIELDS;
  }
  bool should_track_entity(const tessel::parser::Context&, bool, const tessel::entity::Entity& e) override {
    return e.entity_class && e.entity_class->name == "CCSPlayerController";
  }
  // Called for its view of the entity and not to add anything, so each path returns an empty list.
  std::vector<writer::FieldInjection> append_entity_fields(const tessel::parser::Context&, bool,
                                                           const tessel::entity::Entity& e) override {
    auto id = e.get_property("m_steamID");
    // Without a 64-bit id there is nothing to file the name under, so the entity is passed over.
    if (!id.has_value()) return {};
    const auto* steam_id = std::get_if<uint64_t>(&(*id)->storage());
    if (!steam_id) return {};
    names.controller_ids.insert(*steam_id);
    auto name = e.get_property("m_iszPlayerName");
    if (name.has_value()) {
      // A set per id, so a rename adds a second name and a repeated update adds nothing.
      if (const auto* s = std::get_if<std::string>(&(*name)->storage())) names.controller_names[*steam_id].insert(*s);
    }
    return {};
  }
  tessel::Status rewrite_string_table_entry(const tessel::parser::Context&, uint32_t, std::string_view table,
                                            writer::StringTableEntryUpdate& update) override {
    if (table != "userinfo" || !update.value) return tessel::ok();
    proto::CMsgPlayerInfo info;
    VANTORA_TRY(proto::decode(std::span<const uint8_t>(*update.value), info));
    const uint64_t xuid = info.xuid.value_or(0);
    if (xuid != 0) names.userinfo_xuids.insert(xuid);
    if (info.steamid.value_or(0) != 0) names.userinfo_steamids.insert(*info.steamid);
    // Entries without an xuid share the key 0, and a missing name is stored as an empty string, so
    // such entries are still visible to a test.
    names.userinfo_names[xuid].insert(info.name ? info.name->str() : std::string());
    return tessel::ok();
  }
  // The event list must be seen before the events, since it supplies the key names by which their
  // values are recognised; events with an unknown id are ignored.
  tessel::Result<writer::RewriteAction> rewrite_packet_message(const tessel::parser::Context&, uint32_t,
                                                               uint32_t type, std::span<const uint8_t> message) override {
    if (type == proto::GE_Source1LegacyGameEventList) {
      proto::CMsgSource1LegacyGameEventList list;
      VANTORA_TRY(proto::decode(message, list));
      for (const auto& d : list.descriptors) {
        std::vector<std::string> keys;
        for (const auto& k : d.keys) keys.push_back(k.name ? k.name->str() : "");
        // A later list replaces the description of the same event id.
        descriptors_[d.eventid.value_or(0)] = {d.name ? d.name->str() : "", keys};
      }
    } else if (type == proto::GE_Source1LegacyGameEvent) {
      proto::CMsgSource1LegacyGameEvent event;
      VANTORA_TRY(proto::decode(message, event));
      auto it = descriptors_.find(event.eventid.value_or(0));
      // Values carry no key names and are matched by position, so the counts have to agree before
      // the same index is used in both lists.
      if (it != descriptors_.end() && it->second.second.size() == event.keys.size()) {
        for (size_t i = 0; i < event.keys.size(); ++i) {
          const std::string& key = it->second.second[i];
          // Other events may have a key called "name" that is not a player's, so only those
          // starting with "player_" are counted.
          if ((key == "name" || key == "oldname" || key == "newname") && event.keys[i].val_string &&
              it->second.first.starts_with("player_")) {
            names.event_names.push_back(event.keys[i].val_string->str());
          }
        }
      }
    } else if (type == proto::CS_UM_EndOfMatchAllPlayersData) {
      proto::CCsUsrMsgEndOfMatchAllPlayersData data;
      VANTORA_TRY(proto::decode(message, data));
      for (const auto& p : data.allplayerdata) names.end_match_names.push_back(p.name ? p.name->str() : "");
    }
    return writer::RewriteAction::keep();
  }

  DemoNames names;

 private:
  // Event id to the event's name and its key names in order.
  std::map<int32_t, std::pair<std::string, std::vector<std::string>>> descriptors_;
};

}  // namespace

tessel::Result<DemoNames> collect_names(const std::filesystem::path& demo) {
  VANTORA_ASSIGN_OR_RETURN(auto source, tessel::stream::FileSource::open(demo.string()));
  // The writer needs a sink, but only what the probe gathers is wanted here, hence the
  // NullSeekWriter.
  VANTORA_ASSIGN_OR_RETURN(auto w, writer::DemoWriter::from_reader(std::move(source),
                                                                  std::make_unique<tessel::stream::NullSeekWriter>()));
  auto probe = w.add_rewriter(NameProbe());
  VANTORA_TRY(w.run());
  // The probe was handed to the writer, so its names are reached through the returned handle, and
  // only after the run has finished.
  return probe->borrow()->names;
}

tessel::Result<std::vector<tessel::stream::DemoFrame>> raw_frames(const std::filesystem::path& demo) {
  VANTORA_ASSIGN_OR_RETURN(auto reader, tessel::stream::SeekableReader::open_file(demo.string()));
  // Frames start right after the fixed-size header; reading from byte 0 would take header bytes
  // for a frame.
  VANTORA_TRY(reader.seek(tessel::stream::kDemoHeaderSize));
  std::vector<tessel::stream::DemoFrame> frames;
  for (;;) {
    tessel::stream::DemoFrame frame;
    // A false result is the normal end of the demo, while a read error leaves the function and
    // drops the frames gathered so far.
    VANTORA_ASSIGN_OR_RETURN(const bool more, reader.read_next_raw_frame(frame));
    if (!more) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace dezi::player_aliases::testing
