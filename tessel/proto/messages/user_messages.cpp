/*
 * Describes nine user messages to the table-driven decoder and encoder as constant data. Each
 * field array ties a struct member to its wire kind, field number and name, and each kTable joins
 * one array with the message's name. For every tag it reads, the decoder looks up the number in
 * the array, checks the wire type against the kind and stores the value through the member
 * accessor. Nested messages are followed through the table of their own type, so the structs need
 * no parsing code of their own. Field numbers and kinds are the wire contract, while the names
 * serve error trails.
 */
#include "tessel/proto/messages/user_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// The kind selects the C++ type the decoder casts the member's storage to: Int32 needs int32_t and
// Float needs float. It also fixes the tag bytes, which are 08, 15 and 18 for fields 1, 2 and 3.
constexpr wire::FieldInfo kCCsUsrMsgEndOfMatchAllPlayersDataAccoladeFields[] = {
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataAccolade::eaccolade, FieldKind::Int32>(1, "eaccolade"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataAccolade::value, FieldKind::Float>(2, "value"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataAccolade::position, FieldKind::Int32>(3, "position"),
};

// message_field takes no label: the member's type makes nomination a single value and items a
// repeated one. Entries in ascending order suit find_field, which tries the entry after the last
// match first. A second item in a row misses that guess, since playercolor comes next, and is
// found by the search from the start, so order affects speed and not the result.
constexpr wire::FieldInfo kCCsUsrMsgEndOfMatchAllPlayersDataPlayerDataFields[] = {
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::slot, FieldKind::Int32>(1, "slot"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::xuid, FieldKind::Uint64>(2, "xuid"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::name, FieldKind::String>(3, "name"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::teamnumber, FieldKind::Int32>(4, "teamnumber"),
    wire::message_field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::nomination>(5, "nomination"),
    wire::message_field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::items>(6, "items"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::playercolor, FieldKind::Int32>(
        7, "playercolor"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::isbot, FieldKind::Bool>(8, "isbot"),
};

constexpr wire::FieldInfo kCCsUsrMsgEndOfMatchAllPlayersDataFields[] = {
    wire::message_field<&CCsUsrMsgEndOfMatchAllPlayersData::allplayerdata>(1, "allplayerdata"),
    wire::field<&CCsUsrMsgEndOfMatchAllPlayersData::scene, FieldKind::Int32>(2, "scene"),
};

// rank_change is the one fixed-width entry: it takes four bytes on the wire, while the Int32
// entries around it are varints of one to ten bytes.
constexpr wire::FieldInfo kCCsUsrMsgServerRankUpdateRankUpdateFields[] = {
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::account_id, FieldKind::Int32>(1, "account_id"),
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::rank_old, FieldKind::Int32>(2, "rank_old"),
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::rank_new, FieldKind::Int32>(3, "rank_new"),
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::num_wins, FieldKind::Int32>(4, "num_wins"),
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::rank_change, FieldKind::Float>(5, "rank_change"),
    wire::field<&CCsUsrMsgServerRankUpdateRankUpdate::rank_type_id, FieldKind::Int32>(6, "rank_type_id"),
};

constexpr wire::FieldInfo kCCsUsrMsgServerRankUpdateFields[] = {
    wire::message_field<&CCsUsrMsgServerRankUpdate::rank_update>(1, "rank_update"),
};

constexpr wire::FieldInfo kCCsUsrMsgSendPlayerItemDropsFields[] = {
    wire::message_field<&CCsUsrMsgSendPlayerItemDrops::entity_updates>(1, "entity_updates"),
};

constexpr wire::FieldInfo kCUserMessageSayTextFields[] = {
    wire::field<&CUserMessageSayText::playerindex, FieldKind::Int32>(1, "playerindex"),
    wire::field<&CUserMessageSayText::text, FieldKind::String>(2, "text"),
    wire::field<&CUserMessageSayText::chat, FieldKind::Bool>(3, "chat"),
};

// chat is field 2 here but field 3 in CUserMessageSayText, so the two arrays are not
// interchangeable. Say-text input read with this one would meet a string at number 2 and fail with
// WrongWireType.
constexpr wire::FieldInfo kCUserMessageSayText2Fields[] = {
    wire::field<&CUserMessageSayText2::entityindex, FieldKind::Int32>(1, "entityindex"),
    wire::field<&CUserMessageSayText2::chat, FieldKind::Bool>(2, "chat"),
    wire::field<&CUserMessageSayText2::messagename, FieldKind::String>(3, "messagename"),
    wire::field<&CUserMessageSayText2::param1, FieldKind::String>(4, "param1"),
    wire::field<&CUserMessageSayText2::param2, FieldKind::String>(5, "param2"),
    wire::field<&CUserMessageSayText2::param3, FieldKind::String>(6, "param3"),
    wire::field<&CUserMessageSayText2::param4, FieldKind::String>(7, "param4"),
};

// Strings have no packed form, so each param carries its own tag: 12 01 61 12 01 62 gives the two
// elements "a" and "b".
constexpr wire::FieldInfo kCUserMessageTextMsgFields[] = {
    wire::field<&CUserMessageTextMsg::dest, FieldKind::Uint32>(1, "dest"),
    wire::field<&CUserMessageTextMsg::param, FieldKind::String>(2, "param"),
};

}  // namespace

// constinit makes the compiler reject a table that needs run-time initialization. The tables are
// therefore ready before any dynamic initializer runs, in whatever order source files are
// initialized.
constinit const wire::MessageTable CCsUsrMsgEndOfMatchAllPlayersDataAccolade::kTable =
    wire::make_table<CCsUsrMsgEndOfMatchAllPlayersDataAccolade>(
        "CCSUsrMsg_EndOfMatchAllPlayersData.Accolade", kCCsUsrMsgEndOfMatchAllPlayersDataAccoladeFields);
constinit const wire::MessageTable CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::kTable =
    wire::make_table<CCsUsrMsgEndOfMatchAllPlayersDataPlayerData>(
        "CCSUsrMsg_EndOfMatchAllPlayersData.PlayerData", kCCsUsrMsgEndOfMatchAllPlayersDataPlayerDataFields);
// The message name and field names build the error trail, outermost first. A cut-off player name
// reads "CCSUsrMsg_EndOfMatchAllPlayersData.allplayerdata:
// CCSUsrMsg_EndOfMatchAllPlayersData.PlayerData.name: truncated" after the common prefix.
constinit const wire::MessageTable CCsUsrMsgEndOfMatchAllPlayersData::kTable =
    wire::make_table<CCsUsrMsgEndOfMatchAllPlayersData>(
        "CCSUsrMsg_EndOfMatchAllPlayersData", kCCsUsrMsgEndOfMatchAllPlayersDataFields);
constinit const wire::MessageTable CCsUsrMsgServerRankUpdateRankUpdate::kTable =
    wire::make_table<CCsUsrMsgServerRankUpdateRankUpdate>("CCSUsrMsg_ServerRankUpdate.RankUpdate",
                                                          kCCsUsrMsgServerRankUpdateRankUpdateFields);
constinit const wire::MessageTable CCsUsrMsgServerRankUpdate::kTable =
    wire::make_table<CCsUsrMsgServerRankUpdate>("CCSUsrMsg_ServerRankUpdate", kCCsUsrMsgServerRankUpdateFields);
constinit const wire::MessageTable CCsUsrMsgSendPlayerItemDrops::kTable =
    wire::make_table<CCsUsrMsgSendPlayerItemDrops>("CCSUsrMsg_SendPlayerItemDrops",
                                                   kCCsUsrMsgSendPlayerItemDropsFields);
constinit const wire::MessageTable CUserMessageSayText::kTable =
    wire::make_table<CUserMessageSayText>("CUserMessageSayText", kCUserMessageSayTextFields);
// The type argument must be the struct whose members the array names, because AnyMessage creates
// and destroys messages through the table alone.
constinit const wire::MessageTable CUserMessageSayText2::kTable =
    wire::make_table<CUserMessageSayText2>("CUserMessageSayText2", kCUserMessageSayText2Fields);
constinit const wire::MessageTable CUserMessageTextMsg::kTable =
    wire::make_table<CUserMessageTextMsg>("CUserMessageTextMsg", kCUserMessageTextMsgFields);

}  // namespace tessel::proto
