// Packet entities: creates, updates and deletes the segment's entities from one
// CSVCMsg_PacketEntities, decoding every changed field into the entity's prop map under its
// derived prop id, and turns the change markers of the message into derived events.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/second_pass/entities/entity_change_marker.h"

namespace tessel::stream {
class SliceReader;
}

namespace kestrix::second_pass {

struct SecondPassParser;

// Applies one message (svc_PacketEntities). Does nothing, not even decoding, while the parser's
// parse_entities is off. Errors: MalformedMessage, ClassNotFound, EntityNotFound,
// VectorResizeFailure and those of field paths, values and player bookkeeping; changes made
// before the error stay and the message's markers are dropped.
Status handle_packet_entities(SecondPassParser& parser, std::span<const uint8_t> payload, bool from_full_packet);

// Decodes the first `path_count` paths of the parser's field-path buffer for entity
// `entity_index` from `reader`. `creating` is set while a created entity's class baseline is
// decoded (no markers then). Errors: EntityNotFound, ClassNotFound, IllegalPathOp,
// FieldNoDecoder and the decoders' errors.
Result<size_t> decode_entity_update(SecondPassParser& parser, tessel::stream::SliceReader& reader,
                                    int32_t entity_index, size_t path_count, bool from_full_packet, bool creating,
                                    MarkerList& markers);

// The derived prop id of a field path's value (element ids of array-like props), or nothing
// when the path names no storable element (m_pReserveAmmo beyond its two entries).
std::optional<uint32_t> derive_prop_id(uint32_t base_id, const FieldPath& path);

// Whether a dotted field name belongs to a grenade (no "CCSPlayer", and one of "Molo", "Inc",
// "Infer", "Projectile", "Grenade", "Flash").
bool is_grenade_name(std::string_view name);

}  // namespace kestrix::second_pass
