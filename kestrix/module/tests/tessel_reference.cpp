// tessel_reference <demo>: what the demo library reads from a demo, as one JSON document for
// the module's Python tests to compare kestrix with: the file header, every game event with
// its keys in order, the names of the entity fields that held a value, the player
// controllers' identities as updates left them, the voice messages, the per-tick player rows
// of the tick parse, and every grenade entity (index, class, owner's pawn, the ticks it was
// created and deleted or last seen). With --seek it prints only the per-tick rows (players and
// sky) as a reader gets them that starts at every full packet in turn.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/module/tests/reference_tick_rows.h"
#include "tessel/entity/entity.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/context.h"
#include "tessel/parser/observer.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"

namespace {

using nlohmann::json;
using tessel::parser::CallbackResult;
using tessel::parser::Context;
using tessel::parser::EntityEvent;
using tessel::parser::Interests;

// A missing value and an empty one both become an empty string, so the output can't tell them
// apart.
std::string text_of(const std::optional<tessel::proto::wire::ProtoBytes>& v) { return v ? v->str() : std::string(); }

// Numbers and booleans are written as strings, and a field the demo leaves out gets a default: a
// missing patch_version reads "0" and a missing allow_clientside_entities reads "false".
json header_json(const tessel::proto::CDemoFileHeader& m) {
  auto number = [](const std::optional<int32_t>& v) { return std::to_string(v.value_or(0)); };
  auto boolean = [](const std::optional<bool>& v) { return std::string(v.value_or(false) ? "true" : "false"); };
  return {{"demo_file_stamp", text_of(m.demo_file_stamp)},
          {"demo_version_guid", text_of(m.demo_version_guid)},
          {"patch_version", number(m.patch_version)},
          {"server_name", text_of(m.server_name)},
          {"client_name", text_of(m.client_name)},
          {"map_name", text_of(m.map_name)},
          {"game_directory", text_of(m.game_directory)},
          {"fullpackets_version", number(m.fullpackets_version)},
          {"allow_clientside_entities", boolean(m.allow_clientside_entities)},
          {"allow_clientside_particles", boolean(m.allow_clientside_particles)},
          {"addons", text_of(m.addons)},
          {"demo_version_name", text_of(m.demo_version_name)}};
}

// An event value as JSON, tagged with its kind so floats and integers stay apart.
json event_value_json(const tessel::event::EventValue& value) {
  // The visitor sees the stored alternative with its own C++ type, so the JSON value keeps that
  // type, while the kind name comes from the value as a whole.
  return std::visit(
      [&](const auto& v) -> json {
        return {{"kind", tessel::event::event_value_kind_name(value.kind())}, {"value", v}};
      },
      value.storage());
}

// Gives nothing both when the entity has no value under that name and when the value does not
// convert to T, so callers treat the two cases alike.
template <typename T>
std::optional<T> property(const tessel::entity::Entity& e, std::string_view name) {
  auto value = e.get_property(name);
  if (!value.has_value()) return std::nullopt;
  auto converted = (*value)->template try_into<T>();
  if (!converted.has_value()) return std::nullopt;
  return *converted;
}

// Collects its results while the parser runs. finish() must be called after the last frame and
// before the members are read, because it moves the grenades still live into projectiles and adds
// the owners' names.
class Reference final : public tessel::parser::Observer {
 public:
  Interests interests() const override {
    return Interests::DEMO_MESSAGE | Interests::BASE_GAME_EVENT | Interests::ENTITY_STATE | Interests::ENTITY_EVENTS |
           Interests::SVC_MESSAGE;
  }

  CallbackResult on_demo_command(const Context&, uint32_t command, std::span<const uint8_t> payload) override {
    // The header is null until one decodes, so the first readable header wins and a failed decode
    // leaves the way open for a later one.
    if (command == tessel::stream::kDemFileHeader && header.is_null()) {
      tessel::proto::CDemoFileHeader m;
      if (tessel::proto::decode(payload, m).has_value()) header = header_json(m);
    }
    return {};
  }

  CallbackResult on_game_event(const Context& ctx, const tessel::event::GameEvent& event) override {
    // Keys go into an array of key and value pairs, not an object, because a JSON object of this
    // library sorts its keys and would lose the event's order.
    json keys = json::array();
    event.for_each([&](const tessel::event::GameEvent::Item& item) {
      keys.push_back({{"key", item.key.name}, {"value", event_value_json(item.value)}});
    });
    events.push_back({{"name", std::string(event.name())}, {"tick", ctx.tick}, {"keys", std::move(keys)}});
    return {};
  }

  CallbackResult on_svc_message(const Context& ctx, uint32_t type, std::span<const uint8_t> payload) override {
    if (type != tessel::proto::svc_VoiceData) return {};
    tessel::proto::CSvcMsgVoiceData m;
    // A voice message that does not decode is left out without stopping the parse. In one that
    // does, a missing xuid is written as 0, and bytes is 0 when either the audio or its data is
    // missing.
    if (!tessel::proto::decode(payload, m).has_value()) return {};
    voice.push_back({{"tick", ctx.tick},
                     {"xuid", m.xuid.value_or(0)},
                     {"has_audio", m.audio.has_value()},
                     {"bytes", m.audio && m.audio->voice_data ? m.audio->voice_data->size() : 0}});
    return {};
  }

  CallbackResult on_entity(const Context& ctx, EntityEvent kind, const tessel::entity::Entity& e) override {
    if (e.entity_class && is_grenade_class(e.entity_class->name)) note_projectile(ctx, kind, e);
    // Fields are noted when an entity is deleted, and in finish() for those still there, instead
    // of at each update. The return also keeps a controller's deletion from adding a controller
    // state.
    if (kind == EntityEvent::Deleted) {
      note_fields(e);
      return {};
    }
    if (e.entity_class && e.entity_class->name == "CCSPlayerController") note_controller(e);
    return {};
  }

  // Closes what the parse left open. Grenades never deleted get the final tick as last_tick,
  // replacing the tick of their last update. Owner names are filled in last, once the controller
  // states and the projectiles are complete.
  void finish(const Context& ctx) {
    for (const auto& e : ctx.entities.iter()) note_fields(e);
    for (auto& [index, p] : live_projectiles) {
      p["last_tick"] = ctx.tick;
      projectiles.push_back(std::move(p));
    }
    live_projectiles.clear();
    std::map<uint32_t, std::string> name_of_pawn;
    // States are visited in the order they were recorded, so if a pawn had several names the
    // latest one is given to its grenades, including those thrown earlier.
    for (const auto& state : controller_states)
      if (!state["pawn"].is_null() && !state["name"].is_null()) name_of_pawn[state["pawn"]] = state["name"];
    for (auto& p : projectiles) {
      // The null test has to come first: converting a null JSON value to the map's integer key
      // would throw.
      const auto name = p["owner_pawn"].is_null() ? name_of_pawn.end() : name_of_pawn.find(p["owner_pawn"]);
      p["owner_name"] = name == name_of_pawn.end() ? json(nullptr) : json(name->second);
    }
  }

  // Matches by substring, so a class named CSmokeGrenadeProjectile passes, while a name containing
  // "Player" is refused even if it also contains one of the other words.
  static bool is_grenade_class(const std::string& name) {
    const auto has = [&](const char* w) { return name.find(w) != std::string::npos; };
    return (has("Projectile") || has("Grenade") || has("Flash")) && !has("Player");
  }

  // Keeps one open record per entity index and moves it to projectiles when the entity is deleted.
  // An entity first met through an event other than Created gets a record too, with that tick as
  // first_tick.
  void note_projectile(const Context& ctx, EntityEvent kind, const tessel::entity::Entity& e) {
    auto live = live_projectiles.find(e.index);
    if (kind == EntityEvent::Created || live == live_projectiles.end()) {
      // Indexes are reused. A Created event for an index with an open record means a new entity,
      // so the old record is saved, with the last_tick it had, before insert_or_assign overwrites
      // it.
      if (live != live_projectiles.end()) projectiles.push_back(std::move(live->second));
      json p = {{"index", e.index}, {"class", e.entity_class->name}, {"first_tick", ctx.tick}, {"owner_pawn", nullptr}};
      live = live_projectiles.insert_or_assign(e.index, std::move(p)).first;
    }
    // The low 14 bits of the handle are the pawn's index: 0x18005 & 0x3FFF gives 5. When those
    // bits are all ones there is no owner to record, and an owner seen earlier stays.
    if (auto owner = property<uint32_t>(e, "m_nOwnerId"); owner && (*owner & 0x3FFFu) != 0x3FFFu)
      live->second["owner_pawn"] = *owner & 0x3FFFu;
    live->second["last_tick"] = ctx.tick;
    if (kind == EntityEvent::Deleted) {
      projectiles.push_back(std::move(live->second));
      live_projectiles.erase(live);
    }
  }

  // Adds "Class.field" for fields that hold a value at this moment. The set removes repeats across
  // entities of one class, and an entity without a class is skipped because there is no name to
  // put in front.
  void note_fields(const tessel::entity::Entity& e) {
    if (!e.entity_class) return;
    for (const auto& f : e.fields()) {
      if (f.value != nullptr) field_names.insert(e.entity_class->name + "." + f.name);
    }
  }

  void note_controller(const tessel::entity::Entity& e) {
    json state = {{"index", e.index}};
    auto put = [&](const char* key, auto value) { state[key] = value ? json(*value) : json(nullptr); };
    put("steamid", property<uint64_t>(e, "m_steamID"));
    put("name", property<std::string>(e, "m_iszPlayerName"));
    put("team", property<uint32_t>(e, "m_iTeamNum"));
    auto pawn = property<uint32_t>(e, "m_hPlayerPawn");
    // The handle is cut to its low 14 bits to match owner_pawn. Bits that are all ones stay here
    // as 16383, which no projectile's owner can equal because note_projectile drops that value.
    state["pawn"] = pawn ? json(*pawn & 0x3FFFu) : json(nullptr);
    // Compares with the last recorded state only, whichever controller it came from. Repeated
    // updates of one controller collapse into one entry, but two controllers updating in turn add
    // an entry each time.
    if (controller_states.empty() || controller_states.back() != state) controller_states.push_back(std::move(state));
  }

  json header;
  json events = json::array();
  json voice = json::array();
  json controller_states = json::array();
  std::set<std::string> field_names;
  json projectiles = json::array();
  // Open records by entity index; a record leaves this map for projectiles when it is closed, so
  // it is never in both.
  std::map<uint32_t, json> live_projectiles;
};

// Where a reader that seeks starts: the offset of every full-packet frame.
std::vector<uint64_t> full_packet_offsets(tessel::parser::Parser& parser) {
  std::vector<uint64_t> offsets;
  tessel::stream::SeekableReader& reader = parser.reader();
  tessel::stream::DemoFrame frame;
  while (true) {
    auto got = reader.read_next_raw_frame(frame);
    // A read error ends the scan just as the end of the demo does, and the offsets found so far
    // are returned.
    if (!got.has_value() || !*got) break;
    // The offset has to be asked for before the next read, since it belongs to the frame read
    // last.
    if (frame.command == tessel::stream::kDemFullPacket) offsets.push_back(reader.last_frame_offset());
  }
  return offsets;
}

// Used as a stop that no real frame offset equals, so reading goes on until the demo ends.
constexpr uint64_t kToTheEnd = UINT64_MAX;

// Handles frames from the reader's position until `stop` (a full packet's offset) or the end;
// with `prologue`, only up to and including the sync tick.
tessel::Status handle_frames(tessel::parser::Parser& parser, uint64_t stop, bool prologue) {
  tessel::stream::SeekableReader& reader = parser.reader();
  Context& ctx = parser.context();
  tessel::stream::DemoFrame frame;
  while (true) {
    // The position is compared before reading, so the frame at the stop is left for the next part.
    // The stop must be the exact start of a frame, or the loop passes it.
    const uint64_t offset = reader.position();
    if (offset == stop) return tessel::ok();
    VANTORA_ASSIGN_OR_RETURN(const bool got, reader.read_next_message(frame));
    if (!got) return tessel::ok();
    // The prologue leaves the ticks alone, so the first frame after a seek does not get a prologue
    // frame's tick as its previous_tick.
    if (!prologue) {
      ctx.previous_tick = ctx.tick;
      ctx.tick = frame.tick;
    }
    VANTORA_TRY(parser.on_demo_command(frame.command, frame.payload));
    // Tested after the frame was handled, which is what makes the sync tick part of the prologue.
    if (prologue && frame.command == tessel::stream::kDemSyncTick) return tessel::ok();
  }
}

void append_columns(json& into, const json& columns) {
  for (const auto& [key, values] : columns.items()) {
    // push_back turns the null of a new key into an array, so columns need no setup. A column
    // without values adds no key.
    for (const json& v : values) into[key].push_back(v);
  }
}

// The rows a reader gets that seeks to every full packet in turn: from the start up to the
// first full packet, then from each full packet (after the prologue, which a seek keeps) up
// to the next one, each part with a fresh parser.
tessel::Result<json> seek_rows(std::span<const uint8_t> demo) {
  VANTORA_ASSIGN_OR_RETURN(auto scan, tessel::parser::Parser::from_bytes(demo));
  const std::vector<uint64_t> offsets = full_packet_offsets(scan);
  json tick_rows = json::object();
  json sky_rows = json::object();
  // There is one part more than there are full packets. With packets at 1000 and 5000 the parts
  // are start to 1000, 1000 to 5000, and 5000 to the end; with none, the whole demo is one part.
  for (size_t part = 0; part <= offsets.size(); ++part) {
    VANTORA_ASSIGN_OR_RETURN(auto parser, tessel::parser::Parser::from_bytes(demo));
    auto rows = parser.add_observer(kestrix::module::ReferenceTickRows());
    const uint64_t stop = part < offsets.size() ? offsets[part] : kToTheEnd;
    if (part == 0) {
      VANTORA_TRY(handle_frames(parser, stop, false));
    } else {
      // A fresh parser knows nothing yet, so it handles the prologue from the start of the demo
      // before it jumps to the full packet this part begins with.
      VANTORA_TRY(handle_frames(parser, kToTheEnd, true));
      VANTORA_TRY(parser.reader().seek(offsets[part - 1]));
      VANTORA_TRY(handle_frames(parser, stop, false));
    }
    auto r = rows->borrow_mut();
    append_columns(tick_rows, r->columns());
    append_columns(sky_rows, r->sky_columns());
  }
  return json{{"full_packets", offsets.size()}, {"tick_rows", std::move(tick_rows)}, {"sky_rows", std::move(sky_rows)}};
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when parsing fails and 0 on success. The JSON is printed
// only after the whole run succeeded, so a failure leaves standard output empty.
int main(int argc, char** argv) {
  const bool seek = argc == 3 && std::string_view(argv[2]) == "--seek";
  if (argc != 2 && !seek) {
    std::fprintf(stderr, "usage: tessel_reference <demo> [--seek]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (seek) {
    auto rows = seek_rows(demo);
    if (!rows.has_value()) {
      std::fprintf(stderr, "tessel_reference: %s\n", rows.error().display().c_str());
      return 1;
    }
    // Text from a demo may not be valid UTF-8, and dump would throw on it by default; the replace
    // handler writes a replacement character instead.
    std::printf("%s\n", rows->dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    return 0;
  }
  auto parser = tessel::parser::Parser::from_bytes(demo);
  if (!parser.has_value()) {
    std::fprintf(stderr, "tessel_reference: %s\n", parser.error().display().c_str());
    return 1;
  }
  // Both observers are added before the run, so a single pass over the demo feeds them both.
  auto reference = parser->add_observer(Reference());
  auto tick_rows = parser->add_observer(kestrix::module::ReferenceTickRows());
  auto done = parser->run_to_end();
  if (!done.has_value()) {
    std::fprintf(stderr, "tessel_reference: %s\n", done.error().display().c_str());
    return 1;
  }
  json out;
  {
    auto r = reference->borrow_mut();
    // Has to come before the members are copied into the output, or the grenades still live and
    // the owner names would be missing.
    r->finish(parser->context());
    auto rows = tick_rows->borrow_mut();
    out = {{"header", r->header},
           {"events", r->events},
           {"voice", r->voice},
           {"controller_states", r->controller_states},
           {"field_names", r->field_names},
           {"tick_rows", rows->columns()},
           {"sky_rows", rows->sky_columns()},
           {"projectiles", r->projectiles}};
  }
  std::printf("%s\n", out.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  return 0;
}
