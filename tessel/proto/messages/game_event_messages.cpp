/*
 * Describes the event messages to the wire layer. Each constexpr array ties field numbers to
 * struct members, wire kinds and names, and each kTable joins one array to its struct and to the
 * message's dotted name. The arrays stay private to the unnamed namespace, while the kTable
 * members are what the message registry points to. Numbers must rise within an array, because
 * encoding walks it in order, and a change to a struct's fields needs a matching change in its
 * array.
 */
#include "tessel/proto/messages/game_event_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// The member pointer is a template argument, so the compiler checks that the member exists, but
// the number and name are plain arguments that must be kept right by hand.
constexpr wire::FieldInfo kCMsgSource1LegacyGameEventListKeyTFields[] = {
    wire::field<&CMsgSource1LegacyGameEventListKeyT::type, FieldKind::Int32>(1, "type"),
    wire::field<&CMsgSource1LegacyGameEventListKeyT::name, FieldKind::String>(2, "name"),
};

// keys needs message_field because its elements are messages with a table of their own. The
// registry test demands a sub table for exactly the fields of kind Message.
constexpr wire::FieldInfo kCMsgSource1LegacyGameEventListDescriptorTFields[] = {
    wire::field<&CMsgSource1LegacyGameEventListDescriptorT::eventid, FieldKind::Int32>(1, "eventid"),
    wire::field<&CMsgSource1LegacyGameEventListDescriptorT::name, FieldKind::String>(2, "name"),
    wire::message_field<&CMsgSource1LegacyGameEventListDescriptorT::keys>(3, "keys"),
};

constexpr wire::FieldInfo kCMsgSource1LegacyGameEventListFields[] = {
    wire::message_field<&CMsgSource1LegacyGameEventList::descriptors>(1, "descriptors"),
};

// eventarraybits is a vector in the struct, yet its entry has the same form as that of the single
// playerslot: the member's type, not the call, makes a field repeated.
constexpr wire::FieldInfo kCMsgSource1LegacyListenEventsFields[] = {
    wire::field<&CMsgSource1LegacyListenEvents::playerslot, FieldKind::Int32>(1, "playerslot"),
    wire::field<&CMsgSource1LegacyListenEvents::eventarraybits, FieldKind::Uint32>(2, "eventarraybits"),
};

// Nothing in this table ties a value of type to one of the val_ fields; they are independent
// entries. val_short and val_byte are Int32 over int32_t members, so the declared types do not
// narrow a number such as 70000 to 16 or 8 bits.
constexpr wire::FieldInfo kCMsgSource1LegacyGameEventKeyTFields[] = {
    wire::field<&CMsgSource1LegacyGameEventKeyT::type, FieldKind::Int32>(1, "type"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_string, FieldKind::String>(2, "val_string"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_float, FieldKind::Float>(3, "val_float"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_long, FieldKind::Int32>(4, "val_long"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_short, FieldKind::Int32>(5, "val_short"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_byte, FieldKind::Int32>(6, "val_byte"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_bool, FieldKind::Bool>(7, "val_bool"),
    wire::field<&CMsgSource1LegacyGameEventKeyT::val_uint64, FieldKind::Uint64>(8, "val_uint64"),
};

// The keys here have no name field, unlike the keys of a list descriptor, which hold a type and a
// name. eventid occurs in both the descriptor and the event.
constexpr wire::FieldInfo kCMsgSource1LegacyGameEventFields[] = {
    wire::field<&CMsgSource1LegacyGameEvent::event_name, FieldKind::String>(1, "event_name"),
    wire::field<&CMsgSource1LegacyGameEvent::eventid, FieldKind::Int32>(2, "eventid"),
    wire::message_field<&CMsgSource1LegacyGameEvent::keys>(3, "keys"),
    wire::field<&CMsgSource1LegacyGameEvent::server_tick, FieldKind::Int32>(4, "server_tick"),
    wire::field<&CMsgSource1LegacyGameEvent::passthrough, FieldKind::Int32>(5, "passthrough"),
};

// player is Fixed32, four bytes on the wire, and event is Uint32, a varint, though both members
// are uint32_t. The member type therefore cannot reveal a mix-up of the two kinds. The default of
// 16777215 is not part of the entry, so readers must handle an empty player themselves.
constexpr wire::FieldInfo kCMsgTePlayerAnimEventFields[] = {
    wire::field<&CMsgTePlayerAnimEvent::player, FieldKind::Fixed32>(1, "player"),
    wire::field<&CMsgTePlayerAnimEvent::event, FieldKind::Uint32>(2, "event"),
    wire::field<&CMsgTePlayerAnimEvent::data, FieldKind::Int32>(3, "data"),
};

constexpr wire::FieldInfo kCMsgTeRadioIconFields[] = {
    wire::field<&CMsgTeRadioIcon::player, FieldKind::Fixed32>(1, "player"),
};

constexpr wire::FieldInfo kCMsgTeFireBulletsExtraFields[] = {
    wire::message_field<&CMsgTeFireBulletsExtra::aim_punch>(1, "aim_punch"),
    wire::field<&CMsgTeFireBulletsExtra::attack_tick_count, FieldKind::Int32>(2, "attack_tick_count"),
    wire::field<&CMsgTeFireBulletsExtra::attack_tick_frac, FieldKind::Float>(3, "attack_tick_frac"),
    wire::field<&CMsgTeFireBulletsExtra::render_tick_count, FieldKind::Int32>(4, "render_tick_count"),
    wire::field<&CMsgTeFireBulletsExtra::render_tick_frac, FieldKind::Float>(5, "render_tick_frac"),
    wire::field<&CMsgTeFireBulletsExtra::inaccuracy_move, FieldKind::Float>(6, "inaccuracy_move"),
    wire::field<&CMsgTeFireBulletsExtra::inaccuracy_air, FieldKind::Float>(7, "inaccuracy_air"),
    wire::field<&CMsgTeFireBulletsExtra::type, FieldKind::Int32>(8, "type"),
};

// From number 16 on, a protobuf tag takes two bytes instead of one: extra has the tag 16 * 8 + 2 =
// 130, written as 0x82 0x01.
constexpr wire::FieldInfo kCMsgTeFireBulletsFields[] = {
    wire::message_field<&CMsgTeFireBullets::origin>(1, "origin"),
    wire::message_field<&CMsgTeFireBullets::angles>(2, "angles"),
    wire::field<&CMsgTeFireBullets::weapon_id, FieldKind::Uint32>(3, "weapon_id"),
    wire::field<&CMsgTeFireBullets::mode, FieldKind::Uint32>(4, "mode"),
    wire::field<&CMsgTeFireBullets::seed, FieldKind::Uint32>(5, "seed"),
    wire::field<&CMsgTeFireBullets::player, FieldKind::Fixed32>(6, "player"),
    wire::field<&CMsgTeFireBullets::inaccuracy, FieldKind::Float>(7, "inaccuracy"),
    wire::field<&CMsgTeFireBullets::recoil_index, FieldKind::Float>(8, "recoil_index"),
    wire::field<&CMsgTeFireBullets::spread, FieldKind::Float>(9, "spread"),
    wire::field<&CMsgTeFireBullets::sound_type, FieldKind::Int32>(10, "sound_type"),
    wire::field<&CMsgTeFireBullets::item_def_index, FieldKind::Uint32>(11, "item_def_index"),
    wire::field<&CMsgTeFireBullets::sound_dsp_effect, FieldKind::Fixed32>(12, "sound_dsp_effect"),
    wire::message_field<&CMsgTeFireBullets::ent_origin>(13, "ent_origin"),
    wire::field<&CMsgTeFireBullets::num_bullets_remaining, FieldKind::Uint32>(14, "num_bullets_remaining"),
    wire::field<&CMsgTeFireBullets::attack_type, FieldKind::Uint32>(15, "attack_type"),
    wire::message_field<&CMsgTeFireBullets::extra>(16, "extra"),
    wire::field<&CMsgTeFireBullets::player_inair, FieldKind::Bool>(17, "player_inair"),
    wire::field<&CMsgTeFireBullets::player_scoped, FieldKind::Bool>(18, "player_scoped"),
    wire::field<&CMsgTeFireBullets::tick, FieldKind::Int32>(19, "tick"),
};

// In protobuf a negative int32 is sign-extended to 64 bits, so a slot of -1 sent explicitly takes
// ten varint bytes.
constexpr wire::FieldInfo kCMsgPlayerBulletHitFields[] = {
    wire::field<&CMsgPlayerBulletHit::attacker_slot, FieldKind::Int32>(1, "attacker_slot"),
    wire::field<&CMsgPlayerBulletHit::victim_slot, FieldKind::Int32>(2, "victim_slot"),
    wire::message_field<&CMsgPlayerBulletHit::victim_pos>(3, "victim_pos"),
    wire::field<&CMsgPlayerBulletHit::hit_group, FieldKind::Int32>(4, "hit_group"),
    wire::field<&CMsgPlayerBulletHit::damage, FieldKind::Int32>(5, "damage"),
    wire::field<&CMsgPlayerBulletHit::penetration_count, FieldKind::Int32>(6, "penetration_count"),
    wire::field<&CMsgPlayerBulletHit::is_kill, FieldKind::Bool>(7, "is_kill"),
};

}  // namespace

// constinit makes the compiler reject a table that would need run-time initialization, so the
// tables are ready before dynamic initializers in other source files run.
constinit const wire::MessageTable CMsgSource1LegacyGameEventListKeyT::kTable =
    wire::make_table<CMsgSource1LegacyGameEventListKeyT>(
        "CMsgSource1LegacyGameEventList.key_t", kCMsgSource1LegacyGameEventListKeyTFields);
constinit const wire::MessageTable CMsgSource1LegacyGameEventListDescriptorT::kTable =
    wire::make_table<CMsgSource1LegacyGameEventListDescriptorT>(
        "CMsgSource1LegacyGameEventList.descriptor_t", kCMsgSource1LegacyGameEventListDescriptorTFields);
constinit const wire::MessageTable CMsgSource1LegacyGameEventList::kTable =
    wire::make_table<CMsgSource1LegacyGameEventList>(
        "CMsgSource1LegacyGameEventList", kCMsgSource1LegacyGameEventListFields);
constinit const wire::MessageTable CMsgSource1LegacyListenEvents::kTable =
    wire::make_table<CMsgSource1LegacyListenEvents>(
        "CMsgSource1LegacyListenEvents", kCMsgSource1LegacyListenEventsFields);
// Two nested messages are called key_t; the outer message's name in front keeps the table names
// distinct, which the registry test requires.
constinit const wire::MessageTable CMsgSource1LegacyGameEventKeyT::kTable =
    wire::make_table<CMsgSource1LegacyGameEventKeyT>(
        "CMsgSource1LegacyGameEvent.key_t", kCMsgSource1LegacyGameEventKeyTFields);
constinit const wire::MessageTable CMsgSource1LegacyGameEvent::kTable =
    wire::make_table<CMsgSource1LegacyGameEvent>(
        "CMsgSource1LegacyGameEvent", kCMsgSource1LegacyGameEventFields);
// The table name keeps the game's spelling with TE, while the struct is spelled with Te. Lookups
// by name must use the former.
constinit const wire::MessageTable CMsgTePlayerAnimEvent::kTable =
    wire::make_table<CMsgTePlayerAnimEvent>("CMsgTEPlayerAnimEvent", kCMsgTePlayerAnimEventFields);
constinit const wire::MessageTable CMsgTeRadioIcon::kTable =
    wire::make_table<CMsgTeRadioIcon>("CMsgTERadioIcon", kCMsgTeRadioIconFields);
constinit const wire::MessageTable CMsgTeFireBulletsExtra::kTable =
    wire::make_table<CMsgTeFireBulletsExtra>("CMsgTEFireBullets.Extra", kCMsgTeFireBulletsExtraFields);
constinit const wire::MessageTable CMsgTeFireBullets::kTable =
    wire::make_table<CMsgTeFireBullets>("CMsgTEFireBullets", kCMsgTeFireBulletsFields);
constinit const wire::MessageTable CMsgPlayerBulletHit::kTable =
    wire::make_table<CMsgPlayerBulletHit>("CMsgPlayerBulletHit", kCMsgPlayerBulletHitFields);

}  // namespace tessel::proto
