#!/usr/bin/env python3
"""Writes builtin_event_list.cpp, the serialized event list, from builtin_event_list.txt.

Usage: generate_builtin_event_list.py SOURCE_TXT OUTPUT_CPP [--check]

SOURCE_TXT lists the events of one game build in list order: an event is a line "ID NAME",
its keys follow on indented lines "TYPE NAME" in key order; blank lines and lines starting
with "#" are passed over. The output holds the list as the bytes of a CSVCMsg_GameEventList
(descriptors = 1: eventid = 1, name = 2, keys = 3; a key: type = 1, name = 2), every field
written, in that order. With --check the output is compared with OUTPUT_CPP instead of
written: exit 1 when they differ. Standard library only.
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from generated_source import write_or_check  # noqa: E402

# Key types by their number in the game's list; the name says which value field carries it.
KEY_TYPES = {
    "string": 1,
    "float": 2,
    "long": 3,
    "short": 4,
    "byte": 5,
    "bool": 6,
    "uint64": 7,
    "player_pawn": 8,        # a pawn's entity handle, in val_long
    "player_controller": 9,  # a player's controller slot, in val_short
}
BYTES_PER_LINE = 20


class SourceError(Exception):
    pass


def read_events(path):
    events = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            words = text.split()
            if len(words) != 2:
                raise SourceError(f"{path}:{number}: expected two words, got {text!r}")
            if text[0].isspace():
                if not events:
                    raise SourceError(f"{path}:{number}: a key before the first event")
                key_type, name = words
                if key_type not in KEY_TYPES:
                    raise SourceError(f"{path}:{number}: unknown key type {key_type!r}")
                events[-1][2].append((KEY_TYPES[key_type], name))
            else:
                event_id, name = words
                if not event_id.isdigit():
                    raise SourceError(f"{path}:{number}: event id {event_id!r} is not a number")
                if int(event_id) in seen:
                    raise SourceError(f"{path}:{number}: event id {event_id} listed twice")
                seen.add(int(event_id))
                events.append((int(event_id), name, []))
    return events


def varint(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value:
            out.append(low | 0x80)
        else:
            out.append(low)
            return bytes(out)


def number_field(field, value):
    return varint(field << 3) + varint(value)


def bytes_field(field, data):
    return varint(field << 3 | 2) + varint(len(data)) + data


def serialize(events):
    out = bytearray()
    for event_id, name, keys in events:
        descriptor = number_field(1, event_id) + bytes_field(2, name.encode("utf-8"))
        for key_type, key_name in keys:
            descriptor += bytes_field(3, number_field(1, key_type) + bytes_field(2, key_name.encode("utf-8")))
        out += bytes_field(1, descriptor)
    return bytes(out)


def id_summary(events):
    ids = sorted(event_id for event_id, _, _ in events)
    missing = sorted(set(range(ids[0], ids[-1] + 1)) - set(ids))
    text = f"ids {ids[0]} to {ids[-1]}"
    if missing:
        text += " without " + ", ".join(str(i) for i in missing[:-1])
        text += (" and " if len(missing) > 1 else "") + str(missing[-1])
    return text


def generate(source):
    events = read_events(source)
    if not events:
        raise SourceError(f"{source}: no events")
    data = serialize(events)
    rows = []
    for start in range(0, len(data), BYTES_PER_LINE):
        rows.append("    " + " ".join(f"0x{b:02x}," for b in data[start:start + BYTES_PER_LINE]))
    return "\n".join([
        "// The game's event list of one build, serialized as a CSVCMsg_GameEventList: "
        f"{len(events)}",
        f"// descriptors, {id_summary(events)}, with their keys and key types.",
        "// Written by generate_builtin_event_list.py from builtin_event_list.txt: edit that, then",
        "// run the generator.",
        '#include "kestrix/parser/first_pass/game_event_list.h"',
        "",
        "namespace kestrix::first_pass {",
        "namespace {",
        "",
        "constexpr uint8_t kBuiltinEventList[] = {",
        *rows,
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const uint8_t> builtin_event_list() { return kBuiltinEventList; }",
        "",
        "}  // namespace kestrix::first_pass",
        "",
    ])


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--check"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        text = generate(argv[1])
    except SourceError as e:
        print(e, file=sys.stderr)
        return 1
    return write_or_check(argv[2], text, len(argv) == 4, "generate_builtin_event_list.py")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
