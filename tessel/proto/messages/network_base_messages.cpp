/*
 * Describes the base network messages as constant data for protobuf decoding: there are no
 * functions here, only tables. For a message with fields, an array of entries ties field numbers,
 * names and wire kinds to struct members through member pointers. The struct's static kTable then
 * joins that array with the game's own message name. Nested messages are entered without a kind,
 * because the member's type already says which message it holds. The tables are built at compile
 * time and are const, so no set-up call has to run before they are used.
 */
#include "tessel/proto/messages/network_base_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// The number is what protobuf puts on the wire; the name does not travel in the binary form. An x
// of 1.0 arrives as tag 0D, which is (1 << 3) | 5, then the four bytes 00 00 80 3F. The wrapper on
// w belongs to this type's own table, so messages that hold a CMsgVector, such as CMsgTransform,
// do not repeat it.
constexpr wire::FieldInfo kCMsgVectorFields[] = {
    wire::field<&CMsgVector::x, FieldKind::Float>(1, "x"),
    wire::field<&CMsgVector::y, FieldKind::Float>(2, "y"),
    wire::field<&CMsgVector::z, FieldKind::Float>(3, "z"),
    // w has no default in the delta form: a marker on it is malformed, and a reset of the
    // whole vector leaves it.
    wire::without_reset(wire::field<&CMsgVector::w, FieldKind::Float>(4, "w")),
};

// A separate type from CMsgVector and not a prefix view of it: x and y share their numbers with
// the larger message, but each type has its own table, and a change to one does not reach the
// other.
constexpr wire::FieldInfo kCMsgVector2DFields[] = {
    wire::field<&CMsgVector2D::x, FieldKind::Float>(1, "x"),
    wire::field<&CMsgVector2D::y, FieldKind::Float>(2, "y"),
};

// Same numbers and kinds as the first three entries of CMsgVector. The bytes alone cannot tell an
// angle from a position; only the member type chosen by the outer message does.
constexpr wire::FieldInfo kCMsgQAngleFields[] = {
    wire::field<&CMsgQAngle::x, FieldKind::Float>(1, "x"),
    wire::field<&CMsgQAngle::y, FieldKind::Float>(2, "y"),
    wire::field<&CMsgQAngle::z, FieldKind::Float>(3, "z"),
};

// Has the same four numbers and kinds as CMsgVector, but w is a plain entry here, without the
// without_reset wrapper. Do not share one array between the two types, since that would change how
// w behaves in the delta form.
constexpr wire::FieldInfo kCMsgQuaternionFields[] = {
    wire::field<&CMsgQuaternion::x, FieldKind::Float>(1, "x"),
    wire::field<&CMsgQuaternion::y, FieldKind::Float>(2, "y"),
    wire::field<&CMsgQuaternion::z, FieldKind::Float>(3, "z"),
    wire::field<&CMsgQuaternion::w, FieldKind::Float>(4, "w"),
};

// Field 2 is the scale and sits between the two nested messages, so the numbers do not follow a
// position, orientation, scale order. On the wire the nested fields are length-delimited, with
// tags 0A and 1A, while scale has tag 15 and four bytes.
constexpr wire::FieldInfo kCMsgTransformFields[] = {
    wire::message_field<&CMsgTransform::position>(1, "position"),
    wire::field<&CMsgTransform::scale, FieldKind::Float>(2, "scale"),
    wire::message_field<&CMsgTransform::orientation>(3, "orientation"),
};

// The channels are Int32 varints and not bytes, so the entries put no 0 to 255 limit on them. A
// red of 255 arrives as 08 FF 01: the tag, then two varint bytes. Code that narrows a channel to
// eight bits has to deal with larger and negative values itself.
constexpr wire::FieldInfo kCMsgRGBAFields[] = {
    wire::field<&CMsgRGBA::r, FieldKind::Int32>(1, "r"),
    wire::field<&CMsgRGBA::g, FieldKind::Int32>(2, "g"),
    wire::field<&CMsgRGBA::b, FieldKind::Int32>(3, "b"),
    wire::field<&CMsgRGBA::a, FieldKind::Int32>(4, "a"),
};

// The two 64-bit ids are Fixed64, eight bytes each whatever the value. A varint of a number with
// more than 56 significant bits would need nine or ten bytes. The kind is part of the format:
// Uint64 here would expect wire type 0 where the data carries wire type 1.
constexpr wire::FieldInfo kCMsgPlayerInfoFields[] = {
    wire::field<&CMsgPlayerInfo::name, FieldKind::String>(1, "name"),
    wire::field<&CMsgPlayerInfo::xuid, FieldKind::Fixed64>(2, "xuid"),
    wire::field<&CMsgPlayerInfo::userid, FieldKind::Int32>(3, "userid"),
    wire::field<&CMsgPlayerInfo::steamid, FieldKind::Fixed64>(4, "steamid"),
    wire::field<&CMsgPlayerInfo::fakeplayer, FieldKind::Bool>(5, "fakeplayer"),
    wire::field<&CMsgPlayerInfo::ishltv, FieldKind::Bool>(6, "ishltv"),
};

// The entry gives a number and a name but no default. The default noted beside the member in the
// header therefore has to be supplied by the code that finds the optional empty.
constexpr wire::FieldInfo kCEntityMsgFields[] = {
    wire::field<&CEntityMsg::target_entity, FieldKind::Uint32>(1, "target_entity"),
};

// Both halves are strings, so a numeric variable arrives as text and has to be parsed by whoever
// uses it.
constexpr wire::FieldInfo kCMsgCVarsCVarFields[] = {
    wire::field<&CMsgCVarsCVar::name, FieldKind::String>(1, "name"),
    wire::field<&CMsgCVarsCVar::value, FieldKind::String>(2, "value"),
};

// A repeated field: message_field is called the same way for a vector member as for an optional
// one, and the member pointer's type tells the two apart. The result is a list and not a map, so
// one name may occur twice.
constexpr wire::FieldInfo kCMsgCVarsFields[] = {
    wire::message_field<&CMsgCVars::cvars>(1, "cvars"),
};

// The slot is a signed varint. In protobuf a negative Int32 is sign-extended to 64 bits, so -1
// takes ten bytes, not five.
constexpr wire::FieldInfo kCNetMsgSplitScreenUserFields[] = {
    wire::field<&CNetMsgSplitScreenUser::slot, FieldKind::Int32>(1, "slot"),
};

// The numbers have gaps: 2, 3 and 6 have no entry. They must not be closed up, because
// host_computationtime is found by its number 4 and not by its place as the second entry. The same
// holds when an entry is added: it takes the number from the game's schema, wherever it stands in
// the struct.
constexpr wire::FieldInfo kCNetMsgTickFields[] = {
    wire::field<&CNetMsgTick::tick, FieldKind::Uint32>(1, "tick"),
    wire::field<&CNetMsgTick::host_computationtime, FieldKind::Uint32>(4, "host_computationtime"),
    wire::field<&CNetMsgTick::host_computationtime_std_deviation, FieldKind::Uint32>(
        5, "host_computationtime_std_deviation"),
    wire::field<&CNetMsgTick::legacy_host_loss, FieldKind::Uint32>(7, "legacy_host_loss"),
    wire::field<&CNetMsgTick::host_unfiltered_frametime, FieldKind::Uint32>(8, "host_unfiltered_frametime"),
    wire::field<&CNetMsgTick::hltv_replay_flags, FieldKind::Uint32>(9, "hltv_replay_flags"),
    wire::field<&CNetMsgTick::expected_long_tick, FieldKind::Uint32>(10, "expected_long_tick"),
    wire::field<&CNetMsgTick::expected_long_tick_reason, FieldKind::String>(11, "expected_long_tick_reason"),
    wire::field<&CNetMsgTick::host_frame_dropped_pct_x10, FieldKind::Uint32>(
        12, "host_frame_dropped_pct_x10"),
    wire::field<&CNetMsgTick::host_frame_irregular_arrival_pct_x10, FieldKind::Uint32>(
        13, "host_frame_irregular_arrival_pct_x10"),
};

// The command text is a single string; nothing at this level splits it into a command and its
// arguments.
constexpr wire::FieldInfo kCNetMsgStringCmdFields[] = {
    wire::field<&CNetMsgStringCmd::command, FieldKind::String>(1, "command"),
    wire::field<&CNetMsgStringCmd::prediction_sync, FieldKind::Uint32>(2, "prediction_sync"),
};

// Wraps the whole CMsgCVars message rather than repeating name and value pairs directly, so a
// variable is two levels down: convars, then an element of cvars, then its name and value.
constexpr wire::FieldInfo kCNetMsgSetConVarFields[] = {
    wire::message_field<&CNetMsgSetConVar::convars>(1, "convars"),
};

// Enum is a varint on the wire, just like Int32, and the member is a plain int32_t, so a state
// number that SignonState_t does not list can still be held. players_networkids is the one
// repeated field of the six.
constexpr wire::FieldInfo kCNetMsgSignonStateFields[] = {
    wire::field<&CNetMsgSignonState::signon_state, FieldKind::Enum>(1, "signon_state"),
    wire::field<&CNetMsgSignonState::spawn_count, FieldKind::Uint32>(2, "spawn_count"),
    wire::field<&CNetMsgSignonState::num_server_players, FieldKind::Uint32>(3, "num_server_players"),
    wire::field<&CNetMsgSignonState::players_networkids, FieldKind::String>(4, "players_networkids"),
    wire::field<&CNetMsgSignonState::map_name, FieldKind::String>(5, "map_name"),
    wire::field<&CNetMsgSignonState::addons, FieldKind::String>(6, "addons"),
};

// The field numbers run one ahead of the type codes: type 1 (string) goes with field 2, type 2
// (float) with field 3, up to type 7 (uint64) with field 8. Codes 8 and 9 break the pattern, as
// they reuse val_long (field 4) and val_short (field 5). Long, short and byte are all Int32
// varints, so the wire does not enforce the narrower widths.
constexpr wire::FieldInfo kCSvcMsgGameEventKeyTFields[] = {
    wire::field<&CSvcMsgGameEventKeyT::type, FieldKind::Int32>(1, "type"),
    wire::field<&CSvcMsgGameEventKeyT::val_string, FieldKind::String>(2, "val_string"),
    wire::field<&CSvcMsgGameEventKeyT::val_float, FieldKind::Float>(3, "val_float"),
    wire::field<&CSvcMsgGameEventKeyT::val_long, FieldKind::Int32>(4, "val_long"),
    wire::field<&CSvcMsgGameEventKeyT::val_short, FieldKind::Int32>(5, "val_short"),
    wire::field<&CSvcMsgGameEventKeyT::val_byte, FieldKind::Int32>(6, "val_byte"),
    wire::field<&CSvcMsgGameEventKeyT::val_bool, FieldKind::Bool>(7, "val_bool"),
    wire::field<&CSvcMsgGameEventKeyT::val_uint64, FieldKind::Uint64>(8, "val_uint64"),
};

// A key message has a type and a value but no name, so a key is told apart only by its position in
// keys. That order has to be kept, and the names come from the event's declaration.
constexpr wire::FieldInfo kCSvcMsgGameEventFields[] = {
    wire::field<&CSvcMsgGameEvent::event_name, FieldKind::String>(1, "event_name"),
    wire::field<&CSvcMsgGameEvent::eventid, FieldKind::Int32>(2, "eventid"),
    wire::message_field<&CSvcMsgGameEvent::keys>(3, "keys"),
};

// Pairs an event with a tick of its own, which the plain CSvcMsgGameEvent does not have.
constexpr wire::FieldInfo kCSvcMsgListGameEventsEventTFields[] = {
    wire::field<&CSvcMsgListGameEventsEventT::tick, FieldKind::Int32>(1, "tick"),
    wire::message_field<&CSvcMsgListGameEventsEventT::event>(2, "event"),
};

// Top of the deepest nesting in this group: list, then event_t, then event, then its keys. Each
// level is length-delimited on the wire, so an inner message ends where its length says and not at
// a marker.
constexpr wire::FieldInfo kCSvcMsgListGameEventsFields[] = {
    wire::message_field<&CSvcMsgListGameEvents::events>(1, "events"),
};

// Fields 1 to 15 have a one-byte tag and those from 16 on need two: is_localonly (15) is 78, while
// is_transition (16) is 80 01. tick_interval is Fixed32 and lands in a uint32_t, so the four bytes
// are taken as an integer and no conversion to float takes place here.
constexpr wire::FieldInfo kCSvcMsgGameSessionConfigurationFields[] = {
    wire::field<&CSvcMsgGameSessionConfiguration::is_multiplayer, FieldKind::Bool>(1, "is_multiplayer"),
    wire::field<&CSvcMsgGameSessionConfiguration::is_loadsavegame, FieldKind::Bool>(2, "is_loadsavegame"),
    wire::field<&CSvcMsgGameSessionConfiguration::is_background_map, FieldKind::Bool>(3, "is_background_map"),
    wire::field<&CSvcMsgGameSessionConfiguration::is_headless, FieldKind::Bool>(4, "is_headless"),
    wire::field<&CSvcMsgGameSessionConfiguration::min_client_limit, FieldKind::Uint32>(5, "min_client_limit"),
    wire::field<&CSvcMsgGameSessionConfiguration::max_client_limit, FieldKind::Uint32>(6, "max_client_limit"),
    wire::field<&CSvcMsgGameSessionConfiguration::max_clients, FieldKind::Uint32>(7, "max_clients"),
    wire::field<&CSvcMsgGameSessionConfiguration::tick_interval, FieldKind::Fixed32>(8, "tick_interval"),
    wire::field<&CSvcMsgGameSessionConfiguration::hostname, FieldKind::String>(9, "hostname"),
    wire::field<&CSvcMsgGameSessionConfiguration::savegamename, FieldKind::String>(10, "savegamename"),
    wire::field<&CSvcMsgGameSessionConfiguration::s1_mapname, FieldKind::String>(11, "s1_mapname"),
    wire::field<&CSvcMsgGameSessionConfiguration::gamemode, FieldKind::String>(12, "gamemode"),
    wire::field<&CSvcMsgGameSessionConfiguration::server_ip_address, FieldKind::String>(
        13, "server_ip_address"),
    wire::field<&CSvcMsgGameSessionConfiguration::data, FieldKind::Bytes>(14, "data"),
    wire::field<&CSvcMsgGameSessionConfiguration::is_localonly, FieldKind::Bool>(15, "is_localonly"),
    wire::field<&CSvcMsgGameSessionConfiguration::is_transition, FieldKind::Bool>(16, "is_transition"),
    wire::field<&CSvcMsgGameSessionConfiguration::previouslevel, FieldKind::String>(17, "previouslevel"),
    wire::field<&CSvcMsgGameSessionConfiguration::landmarkname, FieldKind::String>(18, "landmarkname"),
    wire::field<&CSvcMsgGameSessionConfiguration::no_steam_server, FieldKind::Bool>(19, "no_steam_server"),
};

// The handle is field 4 in this message but field 1 in the other spawn group messages below, and
// the manifest, flags and tickcount numbers differ as well. Entries can therefore not be copied
// from one spawn group table to another without changing their numbers. Handles are unsigned while
// tickcount and manifestloadpriority are signed.
constexpr wire::FieldInfo kCNetMsgSpawnGroupLoadFields[] = {
    wire::field<&CNetMsgSpawnGroupLoad::worldname, FieldKind::String>(1, "worldname"),
    wire::field<&CNetMsgSpawnGroupLoad::entitylumpname, FieldKind::String>(2, "entitylumpname"),
    wire::field<&CNetMsgSpawnGroupLoad::entityfiltername, FieldKind::String>(3, "entityfiltername"),
    wire::field<&CNetMsgSpawnGroupLoad::spawngrouphandle, FieldKind::Uint32>(4, "spawngrouphandle"),
    wire::field<&CNetMsgSpawnGroupLoad::spawngroupownerhandle, FieldKind::Uint32>(5, "spawngroupownerhandle"),
    wire::message_field<&CNetMsgSpawnGroupLoad::world_offset_pos>(6, "world_offset_pos"),
    wire::message_field<&CNetMsgSpawnGroupLoad::world_offset_angle>(7, "world_offset_angle"),
    wire::field<&CNetMsgSpawnGroupLoad::spawngroupmanifest, FieldKind::Bytes>(8, "spawngroupmanifest"),
    wire::field<&CNetMsgSpawnGroupLoad::flags, FieldKind::Uint32>(9, "flags"),
    wire::field<&CNetMsgSpawnGroupLoad::tickcount, FieldKind::Int32>(10, "tickcount"),
    wire::field<&CNetMsgSpawnGroupLoad::manifestincomplete, FieldKind::Bool>(11, "manifestincomplete"),
    wire::field<&CNetMsgSpawnGroupLoad::localnamefixup, FieldKind::String>(12, "localnamefixup"),
    wire::field<&CNetMsgSpawnGroupLoad::parentnamefixup, FieldKind::String>(13, "parentnamefixup"),
    wire::field<&CNetMsgSpawnGroupLoad::manifestloadpriority, FieldKind::Int32>(14, "manifestloadpriority"),
    wire::field<&CNetMsgSpawnGroupLoad::worldgroupid, FieldKind::Uint32>(15, "worldgroupid"),
    wire::field<&CNetMsgSpawnGroupLoad::creationsequence, FieldKind::Uint32>(16, "creationsequence"),
    wire::field<&CNetMsgSpawnGroupLoad::savegamefilename, FieldKind::String>(17, "savegamefilename"),
    wire::field<&CNetMsgSpawnGroupLoad::spawngroupparenthandle, FieldKind::Uint32>(
        18, "spawngroupparenthandle"),
    wire::field<&CNetMsgSpawnGroupLoad::leveltransition, FieldKind::Bool>(19, "leveltransition"),
    wire::field<&CNetMsgSpawnGroupLoad::worldgroupname, FieldKind::String>(20, "worldgroupname"),
};

// Carries the same three manifest members as the load message under new numbers: the handle moves
// from 4 to 1, the manifest from 8 to 2 and the incomplete flag from 11 to 3.
constexpr wire::FieldInfo kCNetMsgSpawnGroupManifestUpdateFields[] = {
    wire::field<&CNetMsgSpawnGroupManifestUpdate::spawngrouphandle, FieldKind::Uint32>(1, "spawngrouphandle"),
    wire::field<&CNetMsgSpawnGroupManifestUpdate::spawngroupmanifest, FieldKind::Bytes>(
        2, "spawngroupmanifest"),
    wire::field<&CNetMsgSpawnGroupManifestUpdate::manifestincomplete, FieldKind::Bool>(
        3, "manifestincomplete"),
};

// tickcount and creationsequence are fields 10 and 16 in the load message, and 2 and 3 here. The
// handle is what links this message to the group it speaks of.
constexpr wire::FieldInfo kCNetMsgSpawnGroupSetCreationTickFields[] = {
    wire::field<&CNetMsgSpawnGroupSetCreationTick::spawngrouphandle, FieldKind::Uint32>(
        1, "spawngrouphandle"),
    wire::field<&CNetMsgSpawnGroupSetCreationTick::tickcount, FieldKind::Int32>(2, "tickcount"),
    wire::field<&CNetMsgSpawnGroupSetCreationTick::creationsequence, FieldKind::Uint32>(
        3, "creationsequence"),
};

// Here tickcount is field 3, because flags takes number 2; in the creation tick message above,
// tickcount is field 2.
constexpr wire::FieldInfo kCNetMsgSpawnGroupUnloadFields[] = {
    wire::field<&CNetMsgSpawnGroupUnload::spawngrouphandle, FieldKind::Uint32>(1, "spawngrouphandle"),
    wire::field<&CNetMsgSpawnGroupUnload::flags, FieldKind::Uint32>(2, "flags"),
    wire::field<&CNetMsgSpawnGroupUnload::tickcount, FieldKind::Int32>(3, "tickcount"),
};

// The handle is the whole content, so a message without it does not say which group has finished.
constexpr wire::FieldInfo kCNetMsgSpawnGroupLoadCompletedFields[] = {
    wire::field<&CNetMsgSpawnGroupLoadCompleted::spawngrouphandle, FieldKind::Uint32>(1, "spawngrouphandle"),
};

// Apart from etype, each field is repeated and fills its own vector. The entries do not tie the
// vectors' lengths together, so a reader cannot take it from this table that there is one colour
// for each vector or one time for each string.
constexpr wire::FieldInfo kCNetMsgDebugOverlayFields[] = {
    wire::field<&CNetMsgDebugOverlay::etype, FieldKind::Int32>(1, "etype"),
    wire::message_field<&CNetMsgDebugOverlay::vectors>(2, "vectors"),
    wire::message_field<&CNetMsgDebugOverlay::colors>(3, "colors"),
    wire::field<&CNetMsgDebugOverlay::dimensions, FieldKind::Float>(4, "dimensions"),
    wire::field<&CNetMsgDebugOverlay::times, FieldKind::Float>(5, "times"),
    wire::field<&CNetMsgDebugOverlay::bools, FieldKind::Bool>(6, "bools"),
    wire::field<&CNetMsgDebugOverlay::uint64s, FieldKind::Uint64>(7, "uint64s"),
    wire::field<&CNetMsgDebugOverlay::strings, FieldKind::String>(8, "strings"),
};

}  // namespace

// constinit makes the compiler reject a table that would need code to run at start-up. Static
// initialisers in other source files can therefore use these tables, whatever order the files are
// initialised in.
constinit const wire::MessageTable CMsgVector::kTable =
    wire::make_table<CMsgVector>("CMsgVector", kCMsgVectorFields);
constinit const wire::MessageTable CMsgVector2D::kTable =
    wire::make_table<CMsgVector2D>("CMsgVector2D", kCMsgVector2DFields);
constinit const wire::MessageTable CMsgQAngle::kTable =
    wire::make_table<CMsgQAngle>("CMsgQAngle", kCMsgQAngleFields);
constinit const wire::MessageTable CMsgQuaternion::kTable =
    wire::make_table<CMsgQuaternion>("CMsgQuaternion", kCMsgQuaternionFields);
constinit const wire::MessageTable CMsgTransform::kTable =
    wire::make_table<CMsgTransform>("CMsgTransform", kCMsgTransformFields);
constinit const wire::MessageTable CMsgRGBA::kTable =
    wire::make_table<CMsgRGBA>("CMsgRGBA", kCMsgRGBAFields);
constinit const wire::MessageTable CMsgPlayerInfo::kTable =
    wire::make_table<CMsgPlayerInfo>("CMsgPlayerInfo", kCMsgPlayerInfoFields);
constinit const wire::MessageTable CEntityMsg::kTable =
    wire::make_table<CEntityMsg>("CEntityMsg", kCEntityMsgFields);
// The dot marks a message nested in CMsg_CVars in the game's schema. The C++ struct is flat, so
// its name joins the two parts instead.
constinit const wire::MessageTable CMsgCVarsCVar::kTable =
    wire::make_table<CMsgCVarsCVar>("CMsg_CVars.CVar", kCMsgCVarsCVarFields);
constinit const wire::MessageTable CMsgCVars::kTable =
    wire::make_table<CMsgCVars>("CMsg_CVars", kCMsgCVarsFields);
// The only table here made without a field array. C++ has no arrays of length zero, so a message
// without fields passes just its name.
constinit const wire::MessageTable CNetMsgNOP::kTable =
    wire::make_table<CNetMsgNOP>("CNETMsg_NOP");
constinit const wire::MessageTable CNetMsgSplitScreenUser::kTable =
    wire::make_table<CNetMsgSplitScreenUser>("CNETMsg_SplitScreenUser", kCNetMsgSplitScreenUserFields);
constinit const wire::MessageTable CNetMsgTick::kTable =
    wire::make_table<CNetMsgTick>("CNETMsg_Tick", kCNetMsgTickFields);
constinit const wire::MessageTable CNetMsgStringCmd::kTable =
    wire::make_table<CNetMsgStringCmd>("CNETMsg_StringCmd", kCNetMsgStringCmdFields);
constinit const wire::MessageTable CNetMsgSetConVar::kTable =
    wire::make_table<CNetMsgSetConVar>("CNETMsg_SetConVar", kCNetMsgSetConVarFields);
constinit const wire::MessageTable CNetMsgSignonState::kTable =
    wire::make_table<CNetMsgSignonState>("CNETMsg_SignonState", kCNetMsgSignonStateFields);
// The string keeps the game's spelling, key_t included, while the struct name is the C++ form.
// Renaming the struct must leave the string alone.
constinit const wire::MessageTable CSvcMsgGameEventKeyT::kTable =
    wire::make_table<CSvcMsgGameEventKeyT>("CSVCMsg_GameEvent.key_t", kCSvcMsgGameEventKeyTFields);
constinit const wire::MessageTable CSvcMsgGameEvent::kTable =
    wire::make_table<CSvcMsgGameEvent>("CSVCMsg_GameEvent", kCSvcMsgGameEventFields);
// The list messages start with CSVCMsgList_, not CSVCMsg_, so this name cannot be worked out from
// that of the single event.
constinit const wire::MessageTable CSvcMsgListGameEventsEventT::kTable =
    wire::make_table<CSvcMsgListGameEventsEventT>(
        "CSVCMsgList_GameEvents.event_t", kCSvcMsgListGameEventsEventTFields);
constinit const wire::MessageTable CSvcMsgListGameEvents::kTable =
    wire::make_table<CSvcMsgListGameEvents>("CSVCMsgList_GameEvents", kCSvcMsgListGameEventsFields);
constinit const wire::MessageTable CSvcMsgGameSessionConfiguration::kTable =
    wire::make_table<CSvcMsgGameSessionConfiguration>(
        "CSVCMsg_GameSessionConfiguration", kCSvcMsgGameSessionConfigurationFields);
constinit const wire::MessageTable CNetMsgSpawnGroupLoad::kTable =
    wire::make_table<CNetMsgSpawnGroupLoad>("CNETMsg_SpawnGroup_Load", kCNetMsgSpawnGroupLoadFields);
constinit const wire::MessageTable CNetMsgSpawnGroupManifestUpdate::kTable =
    wire::make_table<CNetMsgSpawnGroupManifestUpdate>(
        "CNETMsg_SpawnGroup_ManifestUpdate", kCNetMsgSpawnGroupManifestUpdateFields);
constinit const wire::MessageTable CNetMsgSpawnGroupSetCreationTick::kTable =
    wire::make_table<CNetMsgSpawnGroupSetCreationTick>(
        "CNETMsg_SpawnGroup_SetCreationTick", kCNetMsgSpawnGroupSetCreationTickFields);
constinit const wire::MessageTable CNetMsgSpawnGroupUnload::kTable =
    wire::make_table<CNetMsgSpawnGroupUnload>("CNETMsg_SpawnGroup_Unload", kCNetMsgSpawnGroupUnloadFields);
constinit const wire::MessageTable CNetMsgSpawnGroupLoadCompleted::kTable =
    wire::make_table<CNetMsgSpawnGroupLoadCompleted>(
        "CNETMsg_SpawnGroup_LoadCompleted", kCNetMsgSpawnGroupLoadCompletedFields);
// The template argument and the array have to name the same message. A new message needs all three
// parts: the struct with its kTable declaration, the field array and a definition like this one.
constinit const wire::MessageTable CNetMsgDebugOverlay::kTable =
    wire::make_table<CNetMsgDebugOverlay>("CNETMsg_DebugOverlay", kCNetMsgDebugOverlayFields);

}  // namespace tessel::proto
