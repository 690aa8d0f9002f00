// Events derived from entity state, once per packet-entities message: a player's identity
// props ("player_first_connect", and the player table kept in step), round end, round start
// and official end, match end, purchases ("item_purchase") and sales ("item_sold").
#pragma once

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/entities/entity_change_marker.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// Consumes the message's markers. IncorrectMetaDataProp when a controller's identity prop
// holds a value of another kind; rows and table changes of earlier markers stay then.
Status emit_custom_events(SecondPassParser& parser, MarkerList markers);

}  // namespace kestrix::second_pass
