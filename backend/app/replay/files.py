"""The replay files of a demo, in ``<data>/replays/<fingerprint>/``: one Parquet file with a row
group per round (the players' state every other tick, i.e. 32 samples a second at 64 ticks),
its layout (which row group holds which round), the smoke and fire tracks per round, and the
reason the Parquet file could not be written when that failed."""

from __future__ import annotations

import json
import os
import re
import shutil
import threading
from dataclasses import dataclass
from pathlib import Path

from replay.stream_positions import extent, positions
from server.atomic_files import write_atomic
from server.keyed_locks import KeyedLocks

REPLAY_PROPS = ["X", "Y", "Z", "yaw", "team_num", "health", "armor", "balance", "current_equip_value", "is_alive",
                "has_helmet", "has_defuser", "flash_duration", "inventory", "active_weapon_name", "player_color"]
SAMPLES_PER_SECOND = 32


def replay_stride(tick_rate: int) -> int:
    return max(1, round(tick_rate / SAMPLES_PER_SECOND))


def round_ticks(start: int, end: int, stride: int) -> range:
    return range(start, end + 1, stride)


def write_replay(demo_path: str, parquet_path: str, ticks: list[int], round_numbers: list[int]) -> dict:
    """Runs in a parse worker: one parse for every tick of every round, one row group per round;
    → the module's answer and ``drawn_box``: (x0, y0, x1, y1) around every position the replay
    draws (None without one). The module writes the file under a temporary name beside it and
    moves it into place once it is complete, so a write that fails (a full disk) leaves no
    partial file; what an earlier write killed mid-way left is removed first."""
    import kestrix
    remove_leftovers(Path(parquet_path).parent)
    result = kestrix.DemoParser(demo_path).write_replay_parquet(parquet_path, REPLAY_PROPS, ticks, round_numbers)
    return {**result, "drawn_box": drawn_box(parquet_path, result["row_groups"], ticks, round_numbers)}


def drawn_box(parquet_path: str, row_groups: list[dict], ticks: list[int], round_numbers: list[int]):
    """(x0, y0, x1, y1) around every player position of every round's stream at all its ticks
    (what the replay draws at most); None when no round has one."""
    import kestrix
    by_round: dict[int, list[int]] = {}
    for tick, number in zip(ticks, round_numbers):
        by_round.setdefault(number, []).append(tick)
    box = None
    for group in row_groups:
        stream = kestrix.DemoParser.read_replay_parquet_round_binary(
            parquet_path, group["row_group"], by_round[group["round_number"]], "{}")
        found = extent(*positions(stream))
        if found is not None:
            box = found if box is None else (min(box[0], found[0]), min(box[1], found[1]),
                                             max(box[2], found[2]), max(box[3], found[3]))
    return box


# The name the module's replay writer gives its file while it writes: "." + the file's name +
# "." + the writing process's id + "-" + a counter + ".tmp".
WRITING = re.compile(r"\..+\.(?P<pid>[0-9]+)-[0-9]+\.tmp")


def remove_leftovers(folder: Path) -> int:
    """Removes from a replay folder the files of writes no running process owns (a worker
    stopped at its time limit or killed, a backend killed with its workers); → how many went."""
    try:
        names = os.listdir(folder)
    except OSError:
        return 0
    removed = 0
    for name in names:
        writing = WRITING.fullmatch(name)
        if writing is not None and not _running(int(writing["pid"])):
            _remove(folder / name)
            removed += 1
    return removed


def _running(pid: int) -> bool:
    """Whether the process runs (one that has ended but was not yet reaped does not)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:   # another user's
        return True
    except OverflowError:
        return False
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rpartition(b")")[2].split()[:1] != [b"Z"]
    except OSError:
        return True


def _remove(path: Path) -> None:
    try:
        path.unlink()
    except FileNotFoundError:
        pass


def _read_json(path: Path):
    """The file's JSON; None when it is missing, and when it is damaged (it is removed, so
    that what it held is made again)."""
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except FileNotFoundError:
        return None
    except (OSError, ValueError):
        _remove(path)
        return None


@dataclass
class ReplayLayout:
    stride: int
    tick_rate: int
    rounds: dict[int, dict]   # round number → {"row_group", "rows", "start_tick", "end_tick"}


class ReplayFiles:
    """The replay folder of one demo."""

    def __init__(self, root: Path, fingerprint: str):
        self.folder = root / fingerprint
        self.parquet = self.folder / "replay.parquet"
        self.layout_file = self.folder / "layout.json"
        self.failure_file = self.folder / "write-failed.json"
        self.effects_folder = self.folder / "effects"

    def layout(self) -> ReplayLayout | None:
        """The layout of a complete replay file; None when either is missing or the layout is
        damaged (the file is then written again)."""
        if not self.parquet.is_file():
            return None
        data = _read_json(self.layout_file)
        try:
            return ReplayLayout(int(data["stride"]), int(data["tick_rate"]),
                                {int(k): dict(v) for k, v in data["rounds"].items()})
        except (TypeError, KeyError, ValueError, AttributeError):
            _remove(self.layout_file)
            return None

    def save_layout(self, layout: ReplayLayout) -> None:
        self._write_json(self.layout_file, {"stride": layout.stride, "tick_rate": layout.tick_rate,
                                            "rounds": {str(k): v for k, v in layout.rounds.items()}})

    def write_failure(self) -> dict | None:
        """What the last failed write of the replay file left: {"analysis", "text"}; None."""
        data = _read_json(self.failure_file)
        return data if isinstance(data, dict) else None

    def save_write_failure(self, failure: dict) -> None:
        self._write_json(self.failure_file, failure)

    def effects(self, round_number: int) -> dict | None:
        path = self.effects_folder / f"round-{round_number}.json"
        if not path.is_file():
            return None
        data = _read_json(path)
        if not isinstance(data, dict):   # damaged: the next request makes every round again
            _remove(path)
            _remove(self.effects_folder / "done.json")
            return None
        return data

    def effects_ready(self) -> bool:
        return isinstance(_read_json(self.effects_folder / "done.json"), dict)

    def save_effects(self, per_round: dict[int, dict], summary: dict) -> None:
        for number, data in per_round.items():
            self._write_json(self.effects_folder / f"round-{number}.json", data)
        self._write_json(self.effects_folder / "done.json", summary)

    def effects_summary(self) -> dict:
        data = _read_json(self.effects_folder / "done.json")
        if not isinstance(data, dict) or not isinstance(data.get("capabilities"), dict):
            _remove(self.effects_folder / "done.json")
            return {"warnings": [], "capabilities": {}}
        return data

    @staticmethod
    def _write_json(path: Path, value) -> None:
        path.parent.mkdir(parents=True, exist_ok=True)
        write_atomic(path, json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8"))


class ReplayRoot:
    """All replay folders; one writer per demo at a time."""

    def __init__(self, data_dir: Path):
        self.path = Path(data_dir) / "replays"
        self._locks = KeyedLocks()

    def files(self, fingerprint: str) -> ReplayFiles:
        return ReplayFiles(self.path, fingerprint)

    def remove_leftovers(self) -> int:
        """What killed writes left in every replay folder (at start); → how many files went."""
        try:
            folders = [entry.path for entry in os.scandir(self.path) if entry.is_dir(follow_symlinks=False)]
        except OSError:
            return 0
        return sum(remove_leftovers(Path(folder)) for folder in folders)

    def lock(self, fingerprint: str) -> threading.Lock:
        return self._locks.of(fingerprint)

    def usage(self) -> tuple[int, int]:
        files = size = 0
        if self.path.is_dir():
            for folder, _, names in os.walk(self.path):
                for name in names:
                    try:
                        size += os.path.getsize(os.path.join(folder, name))
                        files += 1
                    except OSError:
                        pass
        return files, size

    def clear(self) -> int:
        """Removes every replay folder not being written; → the bytes freed."""
        freed = 0
        if not self.path.is_dir():
            return 0
        for entry in list(self.path.iterdir()):
            lock = self.lock(entry.name)
            if not lock.acquire(blocking=False):
                continue
            try:
                for folder, _, names in os.walk(entry):
                    for name in names:
                        try:
                            freed += os.path.getsize(os.path.join(folder, name))
                        except OSError:
                            pass
                shutil.rmtree(entry, ignore_errors=True)
            finally:
                lock.release()
        return freed
