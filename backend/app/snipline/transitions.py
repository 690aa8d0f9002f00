"""Transition events resolved against the timeline: their visual nodes (clips of video tracks and
overlays), mode (between two touching nodes, entering or leaving one), cut and span."""

from __future__ import annotations

import re
from dataclasses import dataclass

from snipline import contract as c
from snipline.timing import clamp, clip_end, clip_start, meta_of, number_or, overlay_end, overlay_start


@dataclass
class Node:
    kind: str            # "clip" or "overlay"
    track_id: str
    id: str
    item: dict
    start: float
    end: float
    layer: int

    @property
    def key(self) -> str:
        return f"{self.kind}:{self.track_id}:{self.id}"

    @property
    def duration(self) -> float:
        return self.end - self.start


@dataclass
class Transition:
    id: str
    type: str
    duration: float
    mode: str            # "boundary", "enter" or "exit"
    cut: float
    start: float
    end: float
    from_node: Node | None
    to_node: Node | None


def overlay_row(overlay: dict) -> str:
    return str(meta_of(overlay).get("overlay_track_id") or "ot1")


def visual_nodes(body: dict) -> list[Node]:
    nodes: list[Node] = []
    tracks = [t for t in body.get("tracks") or [] if isinstance(t, dict) and t.get("type") == "video"]
    layer = 0
    for track in reversed(tracks):
        for clip in track.get("clips") or []:
            if isinstance(clip, dict):
                nodes.append(Node("clip", str(track.get("id")), str(clip.get("id")), clip, clip_start(clip), clip_end(clip), layer))
        layer += 1
    for overlay in body.get("overlays") or []:
        if isinstance(overlay, dict):
            nodes.append(Node("overlay", overlay_row(overlay), str(overlay.get("id")), overlay,
                              overlay_start(overlay), overlay_end(overlay), layer))
            layer += 1
    return nodes


def spec(kind, duration) -> tuple[str, float]:
    lower = str(kind or "").lower()
    chosen = lower if lower in c.TRANSITION_TYPES else "fade"
    if chosen == "cut":
        return "cut", 0.0
    d = number_or(duration, c.TRANSITION_DURATION["default"])
    return chosen, clamp(d, c.TRANSITION_DURATION["min"], c.TRANSITION_DURATION["max"])


def _endpoint(value) -> tuple[str, str, str] | None:
    if not isinstance(value, dict) or value.get("kind") not in ("clip", "overlay"):
        return None
    ident = "" if value.get("id") is None else str(value.get("id"))
    if not ident:
        return None
    track = value.get("track_id")
    track = ("ot1" if value["kind"] == "overlay" else "") if track in (None, "") else str(track)
    return value["kind"], track, ident


def _key(ref) -> str:
    return f"{ref[0]}:{ref[1]}:{ref[2]}" if ref else ""


def resolved_transitions(body: dict) -> list[Transition]:
    """The transitions that act, in list order, at most one leaving and one entering each node."""
    nodes = {n.key: n for n in visual_nodes(body)}
    leaving: set[str] = set()
    entering: set[str] = set()
    out: list[Transition] = []
    raw_list = body.get("transitions") if isinstance(body.get("transitions"), list) else []
    for position, raw in enumerate(raw_list):
        if not isinstance(raw, dict):
            continue
        frm, to = _endpoint(raw.get("from")), _endpoint(raw.get("to"))
        if not frm and not to:
            continue
        kind, duration = spec(raw.get("type"), raw.get("duration_sec"))
        if kind == "cut":
            continue
        from_node, to_node = nodes.get(_key(frm)), nodes.get(_key(to))
        if (frm and not from_node) or (to and not to_node):
            continue
        if from_node and to_node:
            if abs(from_node.end - to_node.start) > c.BOUNDARY_EPSILON:
                continue
            mode, cut = "boundary", (from_node.end + to_node.start) / 2
            longest = max(c.TRANSITION_DURATION["min"], min(c.TRANSITION_DURATION["max"],
                                                            2 * from_node.duration, 2 * to_node.duration))
        elif to_node:
            mode, cut, longest = "enter", to_node.start, to_node.duration
        else:
            mode, cut, longest = "exit", from_node.end, from_node.duration
        if (from_node and from_node.key in leaving) or (to_node and to_node.key in entering):
            continue
        if from_node:
            leaving.add(from_node.key)
        if to_node:
            entering.add(to_node.key)
        duration = clamp(duration, c.TRANSITION_DURATION["min"], max(c.TRANSITION_DURATION["min"], longest))
        start, end = ((cut - duration / 2, cut + duration / 2) if mode == "boundary"
                      else (cut, cut + duration) if mode == "enter" else (cut - duration, cut))
        ident = str(raw.get("id")) if raw.get("id") not in (None, "") else \
            re.sub(r"[^A-Za-z0-9_-]+", "-", f"tr-{position}-{_key(frm) or 'canvas'}-{_key(to) or 'canvas'}")[:150]
        out.append(Transition(ident, kind, duration, mode, cut, start, end, from_node, to_node))
    return out
