"""An analysis answer kept as JSON texts in parts, so that every path reads, writes and sends
only what it needs: a whole match's answer is tens of megabytes, most of it the players' clips
and timelines and the workspace's rounds.

The parts: ``head`` (the answer without the players' parts and without the workspace's rounds;
its ``players`` is the list of the players' keys, in the answer's order), ``rounds`` (the
workspace's rounds) and ``player:<key>`` (one player's part). ``assemble`` puts an answer's JSON
text together from them without reading the large parts again; ``join`` gives the answer as
data where a path needs all of it.
"""

from __future__ import annotations

import json
from typing import Any, Iterable

from analysis import answer_language

HEAD = "head"
ROUNDS = "rounds"
PLAYER = "player:"


# Strict JSON (no NaN or infinities), every text in ASCII escapes: the encoder's fastest form,
# readable as any other. One encoder for every text (a part is made of many small ones).
_ENCODER = json.JSONEncoder(ensure_ascii=True, allow_nan=False, separators=(",", ":"))


def json_text(value: Any) -> bytes:
    return _ENCODER.encode(value).encode("ascii")


def read_back(text: str | bytes | None) -> Any:
    """The value of a stored JSON text; None when there is none or it does not read back."""
    if text is None:
        return None
    try:
        return json.loads(text)
    except (ValueError, TypeError, RecursionError):   # cut short, not JSON, not text
        return None


def split(answer: dict, rounds: bool = True) -> dict[str, bytes]:
    """The parts of ``answer`` (which is not changed); without the rounds part when ``rounds``
    is false (a caller that writes it itself)."""
    ws = {k: v for k, v in answer["analysis_workspace"].items() if k != "rounds"}
    head = {k: (list(v) if k == "players" else ws if k == "analysis_workspace" else v) for k, v in answer.items()}
    parts = {HEAD: json_text(head)}
    if rounds:
        parts[ROUNDS] = json_text(answer["analysis_workspace"].get("rounds", []))
    for key, player in answer["players"].items():
        parts[PLAYER + key] = b"".join(_player_pieces(player))
    return parts


def _player_pieces(player: dict) -> list[bytes]:
    """A player's part. His flat timeline lists the events of his round timeline again: each
    event is written once and its text put in both places."""
    texts: dict[int, bytes] = {}

    def event_list(events: list) -> list[bytes]:
        pieces = [b"["]
        for e in events:
            if len(pieces) > 1:
                pieces.append(b",")
            text = texts.get(id(e))
            if text is None:
                text = texts[id(e)] = json_text(e)
            pieces.append(text)
        pieces.append(b"]")
        return pieces

    def row_pieces(row: Any) -> list[bytes]:
        if not isinstance(row, dict) or not isinstance(row.get("events"), list):
            return [json_text(row)]
        return _object_pieces((k, event_list(v) if k == "events" else json_text(v)) for k, v in row.items())

    members = []
    for key, value in player.items():
        if key == "round_timeline" and isinstance(value, list):
            pieces = [b"["]
            for row in value:
                if len(pieces) > 1:
                    pieces.append(b",")
                pieces.extend(row_pieces(row))
            pieces.append(b"]")
            members.append((key, pieces))
        elif key == "timeline" and isinstance(value, list):
            members.append((key, event_list(value)))
        else:
            members.append((key, json_text(value)))
    return _object_pieces(members)


def head_of(parts: dict[str, bytes]) -> dict:
    return json.loads(parts[HEAD])


def chosen_keys(head: dict, targets: Iterable) -> list[str]:
    """The players an answer for ``targets`` holds (keys or names, any case); every player when
    none is asked for or none matches."""
    keys = list(head["players"])
    wanted = {str(t).strip().lower() for t in targets or [] if str(t).strip()}
    if not wanted:
        return keys
    names = {p["player_key"].lower(): p["name"].lower() for p in head["analysis_workspace"]["players"]}
    chosen = [k for k in keys if k.lower() in wanted or names.get(k.lower()) in wanted]
    return chosen or keys


def _object(members: Iterable[tuple[str, bytes]]) -> bytes:
    return b"".join(_object_pieces(members))


def _object_pieces(members: Iterable[tuple[str, Any]]) -> list[bytes]:
    """The pieces of a JSON object whose values are JSON texts or lists of pieces, so that the
    large parts are copied once, into the whole."""
    pieces = [b"{"]
    for k, v in members:
        if len(pieces) > 1:
            pieces.append(b",")
        pieces.append(json_text(k))
        pieces.append(b":")
        if isinstance(v, list):
            pieces.extend(v)
        else:
            pieces.append(v)
    pieces.append(b"}")
    return pieces


def assemble(head: dict, rounds: bytes, players: Iterable[tuple[str, bytes]], extra: dict | None = None) -> bytes:
    """The answer's JSON text: the head's members in order, its players replaced by the given
    (key, part) pairs, its workspace with ``rounds``, then the members of ``extra``."""
    members: list[tuple[str, Any]] = []
    for key, value in head.items():
        if key == "players":
            members.append((key, _object_pieces(players)))
        elif key == "analysis_workspace":
            members.append((key, _object_pieces([*((k, json_text(v)) for k, v in value.items()), ("rounds", rounds)])))
        else:
            members.append((key, json_text(value)))
    members.extend((k, json_text(v)) for k, v in (extra or {}).items())
    return b"".join(_object_pieces(members))


def join(parts: dict[str, bytes]) -> dict:
    """The whole answer as data."""
    head = head_of(parts)
    ws = dict(head["analysis_workspace"])
    ws["rounds"] = json.loads(parts[ROUNDS])
    answer = {}
    for key, value in head.items():
        if key == "players":
            answer[key] = {k: json.loads(parts[PLAYER + k]) for k in value}
        else:
            answer[key] = ws if key == "analysis_workspace" else value
    return answer


def localized(parts: dict[str, bytes], language: str) -> dict[str, bytes]:
    """The parts of the answer in ``language`` (parts as stored are the stored language's)."""
    return split(answer_language.localized(join(parts), language))


class RawJson(bytes):
    """A JSON text that ``dumps`` puts in as it is."""


def dumps(value: Any) -> bytes:
    """The JSON text of ``value``, whose dictionaries and lists may hold ``RawJson`` texts."""
    if isinstance(value, RawJson):
        return bytes(value)
    if isinstance(value, dict):
        return _object((k, dumps(v)) for k, v in value.items())
    if isinstance(value, list):
        return b"[" + b",".join(dumps(v) for v in value) + b"]"
    return json_text(value)
