/*
 * Turns a finished input recording into a report and writes that report as JSON.
 * build_input_track_report takes the recording over, moves its lists across and encodes the mouse
 * samples and button changes of each slot; append_report_json then writes the result field by
 * field in a fixed order. report_json wraps this for callers that want a string, and pretty_json
 * re-indents the compact text afterwards, so both layouts come from the same writer and hold the
 * same data.
 */
#include "dezi_zizozude_verizure/input_command/input_track_report.h"

#include <utility>

#include "dezi_zizozude_verizure/input_command/button_table.h"
#include "dezi_zizozude_verizure/input_command/track_encoding.h"
#include "dezi_zizozude_verizure/json/json_writer.h"

namespace dezi::input_command {
namespace {

using json::JsonWriter;

// Writes into an object that the caller has already opened and opens none itself, so these keys
// sit at the same level as the caller's own fields.
void write_command_ref(JsonWriter& w, const CommandRef& c) {
  w.field("demo_tick", c.demo_tick);
  w.field("player_slot", c.player_slot);
  w.field("command_index", c.command_index);
  w.field("cmd_number", c.cmd_number);
  w.field("server_tick_executed", c.server_tick_executed);
  w.field("client_tick", c.client_tick);
  w.field("encoding", encoding_text(c.encoding));
}

// Writes `items` as an array, each element through `write_one`.
template <typename T, typename F>
void write_array(JsonWriter& w, std::string_view name, const std::vector<T>& items, F&& write_one) {
  // The braces of each element are written here, so write_one must write fields only. An empty
  // list still gives the key with an empty array.
  w.key(name);
  w.begin_array();
  for (const T& item : items) {
    w.begin_object();
    write_one(item);
    w.end_object();
  }
  w.end_array();
}

void write_evidence(JsonWriter& w, const RawCommandEvidence& e) {
  write_command_ref(w, e.command);
  w.key("raw_button_update");
  // The key is written in both cases, with null when the command carried no button update, so
  // readers can tell that from an update whose words are empty.
  if (e.raw_button_update) {
    w.begin_object();
    w.field("buttonstate1_hex", e.raw_button_update->buttonstate1_hex);
    w.field("buttonstate2_hex", e.raw_button_update->buttonstate2_hex);
    w.field("buttonstate3_hex", e.raw_button_update->buttonstate3_hex);
    w.end_object();
  } else {
    w.null();
  }
  w.field("raw_impulse_update", e.raw_impulse_update);
  w.field("impulse", e.impulse);
  w.field("raw_weaponselect_update", e.raw_weaponselect_update);
  w.field("weaponselect", e.weaponselect);
  w.field("raw_left_hand_desired_update", e.raw_left_hand_desired_update);
  w.field("left_hand_desired", e.left_hand_desired);
  w.field("raw_mousedx_update", e.raw_mousedx_update);
  w.field("raw_mousedy_update", e.raw_mousedy_update);
  w.field("mousedx", e.mousedx);
  w.field("mousedy", e.mousedy);
  w.field("buttonstate1_hex", e.buttonstate1_hex);
  w.field("buttonstate2_hex", e.buttonstate2_hex);
  w.field("buttonstate3_hex", e.buttonstate3_hex);
  w.field("rising_mask_hex", e.rising_mask_hex);
  w.field("falling_mask_hex", e.falling_mask_hex);
  w.field("raw_subtick_delta_payloads_hex", e.raw_subtick_delta_payloads_hex);
  // A nested array inside the still-open evidence object; the lambda shares the same writer, so
  // its output has to finish before the caller closes that object.
  write_array(w, "subtick_updates", e.subtick_updates, [&](const RawSubtickEvidence& s) {
    w.field("button_mask_hex", s.button_mask_hex);
    w.field("pressed", s.pressed);
    w.field("when", s.when);
    w.field("analog_forward_delta", s.analog_forward_delta);
    w.field("analog_left_delta", s.analog_left_delta);
    w.field("pitch_delta", s.pitch_delta);
    w.field("yaw_delta", s.yaw_delta);
  });
}

}  // namespace

// The recording is taken by value and emptied by moves, so a caller that no longer needs it should
// pass it with std::move to avoid copying the lists. The counters are copied and each slot is then
// condensed into statistics and encoded tracks.
InputTrackReport build_input_track_report(InputRecording rec, std::string source_demo, uint64_t source_bytes,
                                          double elapsed_seconds) {
  InputTrackReport r;
  r.source_demo = std::move(source_demo);
  r.source_bytes = source_bytes;
  r.elapsed_seconds = elapsed_seconds;
  r.counters = rec.counters;
  r.subtick_when_min = rec.subtick_when_min;
  r.subtick_when_max = rec.subtick_when_max;
  r.subtick_decode_error_samples = std::move(rec.subtick_decode_error_samples);
  r.observed_mask_hex = mask_hex(rec.observed_mask);
  r.observed_bits.reserve(rec.observed_bits.size());
  // The map key can be dropped because the statistics carry their own bit number.
  for (auto& [bit, stats] : rec.observed_bits) r.observed_bits.push_back(stats);
  // Here the key has to be kept, since the mapped value is only a count: an entry 5 -> 2 becomes
  // the pair {5, 2}.
  for (const auto& [value, count] : rec.weaponselect_values) r.weaponselect_values.push_back({value, count});
  for (const auto& [value, count] : rec.impulse_values) r.impulse_values.push_back({value, count});
  r.weaponselect_requests = std::move(rec.weaponselect_requests);
  r.impulse_commands = std::move(rec.impulse_commands);
  r.handedness_changes = std::move(rec.handedness_changes);
  r.button_edges = std::move(rec.button_edges);
  r.player_identity_updates = std::move(rec.player_identity_updates);
  r.raw_evidence = std::move(rec.raw_evidence);
  for (const auto& [slot, s] : rec.slots) {
    // This comes before the button check because mouse input does not depend on buttons: a slot
    // with three mouse samples and no button update appears in mouse_tracks but in neither
    // slot_stats nor tracks.
    if (!s.mouse_samples.empty()) {
      r.mouse_tracks.push_back({slot, s.mouse_samples.size(), encode_mouse_samples(s.mouse_samples)});
    }
    if (!s.had_button_update) continue;
    // The initializer is positional, so its order must match the members of SlotInputStats;
    // swapping two of the masks would still compile. The values are the state left at the end of
    // the recording.
    r.slot_stats.push_back({slot, s.commands, s.button_updates, mask_hex(s.buttonstate1), mask_hex(s.buttonstate2),
                            mask_hex(s.buttonstate3), s.impulse, s.left_hand_desired});
    // A slot can have statistics without a track when its button updates never led to a recorded
    // change. The number of changes is stored next to the encoded text.
    if (!s.changes.empty()) r.tracks.push_back({slot, s.changes.size(), encode_changes(s.changes)});
  }
  return r;
}

// Appends one compact JSON object to out through a single writer. The calls below fix the order of
// the keys, so a new field has to go where the format wants it, and each begin call needs its
// matching end call.
void append_report_json(const InputTrackReport& r, std::string& out) {
  JsonWriter w(out);
  const InputCounters& n = r.counters;
  w.begin_object();
  w.field("format_version", r.format_version);
  w.field("source_demo", r.source_demo);
  w.field("source_bytes", r.source_bytes);
  w.field("elapsed_seconds", r.elapsed_seconds);
  w.field("carrier", kCarrierText);
  w.field("button_state_model", kButtonStateModelText);
  w.field("subtick_delta_model", kSubtickDeltaModelText);
  w.field("svc_usercmd_messages", n.svc_usercmd_messages);
  w.field("commands", n.commands);
  w.field("full_commands", n.full_commands);
  w.field("delta_commands", n.delta_commands);
  w.field("empty_commands", n.empty_commands);
  w.field("button_updates", n.button_updates);
  w.field("subtick_steps", n.subtick_steps);
  w.field("subtick_button_steps", n.subtick_button_steps);
  w.field("subtick_without_button", n.subtick_without_button);
  w.field("subtick_pressed_missing", n.subtick_pressed_missing);
  w.field("subtick_when_missing", n.subtick_when_missing);
  w.field("subtick_when_non_finite", n.subtick_when_non_finite);
  w.field("subtick_when_below_zero", n.subtick_when_below_zero);
  w.field("subtick_when_above_one", n.subtick_when_above_one);
  w.field("subtick_when_min", r.subtick_when_min);
  w.field("subtick_when_max", r.subtick_when_max);
  w.field("subtick_when_out_of_order", n.subtick_when_out_of_order);
  w.field("commands_without_player_slot", n.commands_without_player_slot);
  w.field("full_decode_errors", n.full_decode_errors);
  w.field("delta_sanitize_errors", n.delta_sanitize_errors);
  w.field("delta_decode_errors", n.delta_decode_errors);
  w.field("subtick_decode_errors", n.subtick_decode_errors);
  write_array(w, "subtick_decode_error_samples", r.subtick_decode_error_samples, [&](const SubtickDecodeErrorSample& s) {
    w.field("demo_tick", s.demo_tick);
    w.field("player_slot", s.player_slot);
    w.field("payloads_hex", s.payloads_hex);
  });
  // A sum that is not stored in the report, computed from the four error counters already written
  // above.
  w.field("decode_errors", n.decode_errors());
  w.field("observed_mask_hex", r.observed_mask_hex);
  // A fixed table written in full to every report, whether or not the buttons were seen, so a
  // reader can decode masks without other sources.
  w.key("known_buttons");
  w.begin_array();
  for (const KnownButton& b : kKnownButtons) {
    w.begin_object();
    w.field("name", b.name);
    w.field("bit", b.bit);
    w.field("mask_hex", b.mask_hex);
    w.field("common_binding", b.common_binding);
    w.end_object();
  }
  w.end_array();
  w.key("state_codes");
  w.begin_array();
  // The eight codes match the eight entries of state_code_counts below: the count at index 3
  // belongs to the name listed with code 3.
  for (uint32_t code = 0; code < 8; ++code) {
    w.begin_object();
    w.field("code", code);
    w.field("name", button_state_name(code));
    w.end_object();
  }
  w.end_array();
  write_array(w, "observed_bits", r.observed_bits, [&](const ObservedBitStats& s) {
    w.field("bit", s.bit);
    w.field("name", s.name);
    w.field("common_binding", s.common_binding);
    w.key("state_code_counts");
    w.begin_array();
    // Bare numbers without keys; the position in the array is the state code.
    for (const uint64_t c : s.state_code_counts) w.value(c);
    w.end_array();
    w.field("rising_commands", s.rising_commands);
    w.field("falling_commands", s.falling_commands);
    w.field("subtick_pressed", s.subtick_pressed);
    w.field("subtick_released", s.subtick_released);
    w.field("subtick_pressed_missing", s.subtick_pressed_missing);
  });
  w.field("weaponselect_updates", n.weaponselect_updates);
  write_array(w, "weaponselect_requests", r.weaponselect_requests, [&](const WeaponSelectRequest& q) {
    write_command_ref(w, q.command);
    w.field("weaponselect", q.weaponselect);
  });
  write_array(w, "weaponselect_values", r.weaponselect_values, [&](const WeaponSelectValueStats& v) {
    w.field("weaponselect", v.weaponselect);
    w.field("requests", v.requests);
  });
  w.field("impulse_updates", n.impulse_updates);
  write_array(w, "impulse_commands", r.impulse_commands, [&](const ImpulseCommand& c) {
    write_command_ref(w, c.command);
    w.field("impulse", c.impulse);
  });
  write_array(w, "impulse_values", r.impulse_values, [&](const ImpulseValueStats& v) {
    w.field("impulse", v.impulse);
    w.field("commands", v.commands);
  });
  w.field("left_hand_desired_updates", n.left_hand_desired_updates);
  write_array(w, "handedness_changes", r.handedness_changes, [&](const HandednessChange& h) {
    write_command_ref(w, h.command);
    w.field("previous_left_hand_desired", h.previous_left_hand_desired);
    w.field("left_hand_desired", h.left_hand_desired);
  });
  w.field("mouse_updates", n.mouse_updates);
  w.field("mouse_nonzero_commands", n.mouse_nonzero_commands);
  write_array(w, "mouse_tracks", r.mouse_tracks, [&](const EncodedMouseTrack& t) {
    w.field("slot", t.slot);
    w.field("samples", t.samples);
    w.field("encoded", t.encoded);
  });
  write_array(w, "button_edges", r.button_edges, [&](const ButtonEdge& e) {
    w.field("demo_tick", e.demo_tick);
    w.field("player_slot", e.player_slot);
    w.field("command_index", e.command_index);
    w.field("edge_ordinal", static_cast<uint32_t>(e.edge_ordinal));
    w.field("bit", e.bit);
    w.field("pressed", e.pressed);
    w.field("when", e.when);
    // Written as text rather than as the enum's number, so reordering the enumerators does not
    // change the format.
    w.field("source", edge_source_text(e.source));
  });
  write_array(w, "player_identity_updates", r.player_identity_updates, [&](const PlayerIdentityUpdate& p) {
    w.field("demo_tick", p.demo_tick);
    w.field("player_slot", p.player_slot);
    w.field("xuid", p.xuid);
    w.field("steamid", p.steamid);
    w.field("name", p.name);
  });
  write_array(w, "slot_stats", r.slot_stats, [&](const SlotInputStats& s) {
    w.field("slot", s.slot);
    w.field("commands", s.commands);
    w.field("button_updates", s.button_updates);
    w.field("final_buttonstate1_hex", s.final_buttonstate1_hex);
    w.field("final_buttonstate2_hex", s.final_buttonstate2_hex);
    w.field("final_buttonstate3_hex", s.final_buttonstate3_hex);
    w.field("final_impulse", s.final_impulse);
    w.field("final_left_hand_desired", s.final_left_hand_desired);
  });
  write_array(w, "tracks", r.tracks, [&](const EncodedTrack& t) {
    w.field("slot", t.slot);
    w.field("changes", t.changes);
    w.field("encoded", t.encoded);
  });
  // Unlike the other lists, this key is left out when there is nothing to write, so readers must
  // treat it as optional.
  if (!r.raw_evidence.empty()) {
    write_array(w, "raw_evidence", r.raw_evidence, [&](const RawCommandEvidence& e) { write_evidence(w, e); });
  }
  w.end_object();
}

// Compact text is built in both modes; the pretty form is made from it in a second pass, which
// holds both strings in memory for a while.
std::string report_json(const InputTrackReport& report, bool pretty) {
  std::string compact;
  append_report_json(report, compact);
  return pretty ? pretty_json(compact) : compact;
}

// Re-indents compact JSON in one pass, looking only at structural characters; it does not
// validate. The input {"a":[1,2]} puts "a": [ on a line indented by two, then 1, and 2 on lines
// indented by four, then ] and } each on a line of its own.
std::string pretty_json(std::string_view in) {
  std::string out;
  // Only a guess at the final size to save reallocations; the string still grows when the
  // indentation needs more.
  out.reserve(in.size() + in.size() / 2);
  size_t depth = 0;
  // Indents by the current depth, so callers must change depth before calling it.
  auto newline = [&] {
    out.push_back('\n');
    out.append(depth * 2, ' ');
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    switch (c) {
      case '"': {
        // Copies the whole string at once, so braces, commas and colons inside it are not taken
        // for structure. A backslash skips two characters: in "a\"b" the escaped quote is passed
        // over and the scan stops at the last one. That leaves i on the closing quote, and the
        // loop's ++i moves past it. If the closing quote is absent, substr cuts the copy at the
        // end of the input.
        const size_t start = i++;
        while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
        out.append(in.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[':
        out.push_back(c);
        // Keeps an empty object or array together as {} or []. The closing character is consumed
        // here, so its case below does not run and depth, which was not raised, must not be
        // lowered.
        if (i + 1 < in.size() && (in[i + 1] == '}' || in[i + 1] == ']')) {
          out.push_back(in[++i]);
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        // Unbalanced input must not take the unsigned depth below zero, where it would wrap and
        // ask for an enormous indent. Lowering it before the newline lines the bracket up with the
        // line that opened it.
        if (depth > 0) --depth;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(',');
        newline();
        break;
      case ':':
        // Only separators between key and value get here, since colons inside strings were copied
        // with the string.
        out.append(": ");
        break;
      default:
        // Numbers, true, false and null pass through character by character. Whitespace does too,
        // so input that is already indented would keep its old spacing as well.
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace dezi::input_command
