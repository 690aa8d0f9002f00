"""The replay and smoke-journal methods of DemoParser: their surface, argument rules and texts,
replay files written by the native writer read back, the binary stream next to the native
one, and the interpreter lock released by the binary reader and the smoke decoder."""

import inspect
import json
import math
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import kestrix

from test_kestrix import module_exception

FIXTURE = os.environ.get("KESTRIX_REPLAY_FIXTURE", "")
DemoParser = kestrix.DemoParser

# The methods of this file (signatures and documentation are checked with the whole method
# table) and whether each is static.
STATIC = {
    "write_replay_parquet": False,
    "decode_smoke_voxel_journal": True,
    "read_replay_parquet_round": True,
    "read_replay_parquet_round_binary": True,
}


def needs_fixture(test):
    return unittest.skipUnless(FIXTURE and os.path.exists(FIXTURE), "replay_fixture tool absent")(test)


def write_fixture(path, rounds, rows_per_round, values=False):
    """Writes a replay file through the native writer; with `values` returns what it wrote."""
    args = [FIXTURE, "write", path, str(rounds), str(rows_per_round)] + (["--values"] if values else [])
    out = subprocess.run(args, check=True, capture_output=True, text=True)
    return json.loads(out.stdout) if values else None


def native_stream(path, row_group, metadata, ticks):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "stream.bin")
        subprocess.run([FIXTURE, "stream", path, str(row_group), metadata, out] + [str(t) for t in ticks], check=True)
        with open(out, "rb") as f:
            return f.read()


# The binary stream's per-row columns in order: name, struct code, alignment before it.
STREAM_COLUMNS = [
    ("steamid", "Q", 8), ("nameId", "I", 1), ("teamNum", "b", 1), ("flags", "B", 1),
    ("health", "H", 2), ("armor", "H", 1), ("balance", "i", 4), ("equipmentValue", "i", 1),
    ("x", "f", 1), ("y", "f", 1), ("z", "f", 1), ("yaw", "f", 1), ("flashDuration", "f", 1),
    ("inventoryId", "I", 1), ("activeWeaponId", "I", 1), ("activeWeaponNameId", "I", 1), ("playerColorId", "I", 1),
]


def decode_stream(data):
    """The stream as the interface views it: metadata, ticks, offsets and the per-row columns."""
    assert data[:8] == b"CS2RPL01"
    version, reserved, length = struct.unpack_from("<HHI", data, 8)
    assert (version, reserved) == (1, 0)
    metadata = json.loads(data[16:16 + length].decode("utf-8"))
    frames, rows = metadata["frame_count"], metadata["row_count"]
    at = (16 + length + 3) // 4 * 4
    ticks = list(struct.unpack_from("<%di" % frames, data, at))
    at += 4 * frames
    offsets = list(struct.unpack_from("<%dI" % (frames + 1), data, at))
    at += 4 * (frames + 1)
    columns = {}
    for name, code, align in STREAM_COLUMNS:
        at = (at + align - 1) // align * align
        columns[name] = list(struct.unpack_from("<%d%s" % (rows, code), data, at))
        at += rows * struct.calcsize(code)
    assert at == len(data), (at, len(data))
    return metadata, ticks, offsets, columns


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class ReplaySurface(unittest.TestCase):
    def test_kinds_and_signatures(self):
        for name, static in STATIC.items():
            with self.subTest(method=name):
                self.assertEqual(isinstance(vars(DemoParser)[name], staticmethod), static)
        self.assertEqual(str(inspect.signature(DemoParser.decode_smoke_voxel_journal)),
                         "(data, declared_size, detonation_pos, max_seq=None)")
        self.assertEqual(str(inspect.signature(DemoParser.write_replay_parquet)),
                         "(self, /, output_path, wanted_props, ticks, round_numbers)")

    def test_no_module_functions(self):
        for name in STATIC:
            self.assertFalse(hasattr(kestrix, name), name)


class Scratch(unittest.TestCase):
    """A scratch folder and an object over an empty demo file."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrix-replay-")
        self.empty_demo = os.path.join(self.folder, "empty.dem")
        open(self.empty_demo, "wb").close()
        self.parser = DemoParser(self.empty_demo)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)


class ArgumentRules(Scratch):
    def test_type_errors_name_the_argument(self):
        p = self.path("x.parquet")
        read, binary, smoke = (DemoParser.read_replay_parquet_round, DemoParser.read_replay_parquet_round_binary,
                               DemoParser.decode_smoke_voxel_journal)
        write = self.parser.write_replay_parquet
        cases = [
            (lambda: read(5, 0), "argument 'parquet_path': 'int' object cannot be converted to 'str'"),
            (lambda: read(p, "0"), "argument 'row_group': 'str' object cannot be interpreted as an integer"),
            (lambda: read(p, 1.0), "argument 'row_group': 'float' object cannot be interpreted as an integer"),
            (lambda: binary(b"x", 0, [1], "{}"), "argument 'parquet_path': 'bytes' object cannot be converted to 'str'"),
            (lambda: binary(p, None, [1], "{}"),
             "argument 'row_group': 'NoneType' object cannot be interpreted as an integer"),
            (lambda: binary(p, 0, "100", "{}"), "argument 'sample_ticks': Can't extract `str` to `Vec`"),
            (lambda: binary(p, 0, 5, "{}"), "argument 'sample_ticks': 'int' object cannot be cast as 'Sequence'"),
            (lambda: binary(p, 0, [1, "2"], "{}"),
             "argument 'sample_ticks': 'str' object cannot be interpreted as an integer"),
            (lambda: binary(p, 0, [1], {}), "argument 'metadata_json': 'dict' object cannot be converted to 'str'"),
            (lambda: smoke("abc", 3, [0, 0, 0]), "argument 'data': Can't extract `str` to `Vec`"),
            (lambda: smoke(5, 3, [0, 0, 0]), "argument 'data': 'int' object cannot be cast as 'Sequence'"),
            (lambda: smoke([1, 2.5], 3, [0, 0, 0]), "argument 'data': 'float' object cannot be interpreted as an integer"),
            (lambda: smoke(b"", "4", [0, 0, 0]),
             "argument 'declared_size': 'str' object cannot be interpreted as an integer"),
            (lambda: smoke(b"", 0, "xyz"), "argument 'detonation_pos': Can't extract `str` to `Vec`"),
            (lambda: smoke(b"", 0, [0, "1", 0]), "argument 'detonation_pos': 'str' object cannot be converted to 'PyFloat'"),
            (lambda: smoke(b"", 0, [0, 0, 0], max_seq=1.5),
             "argument 'max_seq': 'float' object cannot be interpreted as an integer"),
            (lambda: write(1, ["X"], [1], [1]), "argument 'output_path': 'int' object cannot be converted to 'str'"),
            (lambda: write(p, "X", [1], [1]), "argument 'wanted_props': Can't extract `str` to `Vec`"),
            (lambda: write(p, ["X", 2], [1], [1]), "argument 'wanted_props': 'int' object cannot be converted to 'str'"),
            (lambda: write(p, ["X"], "1", [1]), "argument 'ticks': Can't extract `str` to `Vec`"),
            (lambda: write(p, ["X"], [1], [None]),
             "argument 'round_numbers': 'NoneType' object cannot be interpreted as an integer"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)

    def test_numbers_beyond_their_width_overflow(self):
        p = self.path("x.parquet")
        too_small, too_large = "number too small to fit in target type", "number too large to fit in target type"
        cases = [
            (lambda: DemoParser.read_replay_parquet_round(p, -1), too_small),
            (lambda: DemoParser.read_replay_parquet_round(p, 2 ** 64), too_large),
            (lambda: DemoParser.read_replay_parquet_round_binary(p, 0, [2 ** 31], "{}"), too_large),
            (lambda: DemoParser.read_replay_parquet_round_binary(p, 0, [-2 ** 31 - 1], "{}"), too_small),
            (lambda: DemoParser.decode_smoke_voxel_journal([0, 256], 2, [0, 0, 0]), too_large),
            (lambda: DemoParser.decode_smoke_voxel_journal([-1], 1, [0, 0, 0]), too_small),
            (lambda: DemoParser.decode_smoke_voxel_journal(b"", -1, [0, 0, 0]), too_small),
            (lambda: DemoParser.decode_smoke_voxel_journal(b"", 2 ** 64, [0, 0, 0]), too_large),
            (lambda: DemoParser.decode_smoke_voxel_journal(b"", 0, [0, 0, 0], 2 ** 32), too_large),
            (lambda: DemoParser.decode_smoke_voxel_journal(b"", 0, [0, 0, 0], -1), too_small),
            (lambda: self.parser.write_replay_parquet(p, ["X"], [2 ** 31], [1]), too_large),
            (lambda: self.parser.write_replay_parquet(p, ["X"], [1], [-2 ** 31 - 1]), too_small),
        ]
        for number, (call, text) in enumerate(cases):
            with self.subTest(case=number):
                with self.assertRaises(OverflowError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)
        # The widest values still fit.
        self.assertEqual(DemoParser.decode_smoke_voxel_journal(b"", 2 ** 64 - 1, [0, 0, 0], 2 ** 32 - 1), [])

    def test_binding(self):
        p = self.path("x.parquet")
        cases = [
            lambda: DemoParser.read_replay_parquet_round(p),
            lambda: DemoParser.read_replay_parquet_round(p, 0, 1),
            lambda: DemoParser.read_replay_parquet_round(p, row=0),
            lambda: DemoParser.read_replay_parquet_round(p, 0, parquet_path=p),
            lambda: DemoParser.read_replay_parquet_round_binary(p, 0, [1]),
            lambda: DemoParser.decode_smoke_voxel_journal(b"", 0),
            lambda: DemoParser.decode_smoke_voxel_journal(b"", 0, [0, 0, 0], None, 1),
            lambda: self.parser.write_replay_parquet(p, ["X"], [1]),
            lambda: DemoParser.write_replay_parquet(p, ["X"], [1], [1]),
            lambda: DemoParser.write_replay_parquet(object(), p, ["X"], [1], [1]),
        ]
        for number, call in enumerate(cases):
            with self.subTest(case=number):
                with self.assertRaises(TypeError):
                    call()

    def test_keywords_and_other_sequences_bind(self):
        frames = DemoParser.decode_smoke_voxel_journal(data=(), declared_size=0, detonation_pos=(1, 2.5, True),
                                                       max_seq=None)
        self.assertEqual(frames, [])
        with self.assertRaises(module_exception()) as caught:
            DemoParser.read_replay_parquet_round_binary(parquet_path=self.path("none.parquet"), row_group=True,
                                                        sample_ticks=(1,), metadata_json="{}")
        self.assertTrue(str(caught.exception).startswith("open replay parquet failed: "), str(caught.exception))


class WriteReplayParquet(Scratch):
    """What holds without per-tick data: the checks before the parse, and parse failures."""

    def test_tick_lists_are_checked_before_the_parse(self):
        text = "ticks and round_numbers must be non-empty lists with identical lengths"
        for ticks, rounds in [([], []), ([1, 2], [1]), ([1], [1, 2]), ([], [1])]:
            with self.subTest(ticks=ticks, rounds=rounds):
                with self.assertRaises(ValueError) as caught:
                    self.parser.write_replay_parquet(self.path("out.parquet"), ["X"], ticks, rounds)
                self.assertEqual(str(caught.exception), text)
        self.assertEqual(os.listdir(self.folder), ["empty.dem"])
        self.assertEqual(self.parser.last_parse_seconds(), 0.0)

    def test_parse_failure_leaves_no_file_and_no_duration(self):
        out = self.path("out.parquet")
        with open(out, "wb") as f:
            f.write(b"an earlier replay")
        with self.assertRaises(module_exception()) as caught:
            self.parser.write_replay_parquet(out, ["X", "Y"], [1, 2], [1, 1])
        self.assertEqual(str(caught.exception), "UnknownFile")
        self.assertEqual(self.parser.last_parse_seconds(), 0.0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"an earlier replay")
        self.assertEqual(sorted(os.listdir(self.folder)), ["empty.dem", "out.parquet"])


class NativeReplayFile(Scratch):
    """A replay file of three rounds written by the native writer."""

    def setUp(self):
        super().setUp()
        if not (FIXTURE and os.path.exists(FIXTURE)):
            self.skipTest("replay_fixture tool absent")
        self.file = self.path("replay.parquet")
        self.written = write_fixture(self.file, 3, 120, values=True)

    def test_rounds_read_back_as_written(self):
        for k, expected in enumerate(self.written["rounds"]):
            with self.subTest(row_group=k):
                got = DemoParser.read_replay_parquet_round(self.file, k)
                self.assertEqual(list(got), list(expected["columns"]))
                self.assertEqual(got, expected["columns"])
                self.assertIsInstance(got["is_alive"][0], bool)
                self.assertTrue(all(isinstance(v, str) for v in got["inventory"]))
        # Unsigned values above 2^63 come back exact and positive; nulls as None.
        first = DemoParser.read_replay_parquet_round(self.file, 0)
        self.assertIn(2 ** 63 + 7, first["steamid"])
        self.assertIn(None, first["health"])
        self.assertIn("[]", first["inventory"])

    def test_class_and_object_calls_agree(self):
        parser = self.parser
        self.assertEqual(parser.read_replay_parquet_round(self.file, 1), DemoParser.read_replay_parquet_round(self.file, 1))
        args = (self.file, 2, [200, 201], '{"fps": 8}')
        self.assertEqual(parser.read_replay_parquet_round_binary(*args), DemoParser.read_replay_parquet_round_binary(*args))
        self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_out_of_range_row_group(self):
        with self.assertRaises(ValueError) as caught:
            DemoParser.read_replay_parquet_round(self.file, 3)
        self.assertEqual(str(caught.exception), "row_group 3 is out of range")
        with self.assertRaises(module_exception()) as caught:
            DemoParser.read_replay_parquet_round_binary(self.file, 3, [1], "{}")
        self.assertEqual(str(caught.exception), "row_group 3 is out of range")
        self.assertEqual(caught.exception.args, ("row_group 3 is out of range",))

    def test_stream_equals_the_native_stream(self):
        metadata = '{"fps": 8, "b": {"z": 1, "a": [2, {"y": 0, "x": null}]}, "row_count": -1}'
        cases = [
            (0, [0, 5, 11]),
            (1, [100, 100, 103]),      # a tick listed twice: the earlier frame stays empty
            (2, [299, 200, 250, 7]),   # 7 is no tick of this round
            (0, [12345]),              # no rows at all
        ]
        for row_group, ticks in cases:
            with self.subTest(row_group=row_group, ticks=ticks):
                ours = DemoParser.read_replay_parquet_round_binary(self.file, row_group, ticks, metadata)
                self.assertIsInstance(ours, bytes)
                self.assertEqual(ours, native_stream(self.file, row_group, metadata, ticks))

    def test_stream_carries_the_rows_of_its_sample_ticks(self):
        ticks = [210, 200, 211, 200, 9999]
        data = DemoParser.read_replay_parquet_round_binary(self.file, 2, ticks, ' {"fps": 8, "b": {"z": 1, "a": 2}} ')
        metadata, got_ticks, offsets, columns = decode_stream(data)
        self.assertEqual(data[16:16 + struct.unpack_from("<I", data, 12)[0]].decode()[:40],
                         '{"b":{"a":2,"z":1},"fps":8,"frame_count"')
        self.assertEqual(got_ticks, ticks)
        strings = metadata["strings"]
        self.assertEqual(strings[0], "")
        self.assertEqual(metadata["protocol"], "cs2-replay-binary-v1")
        rows = DemoParser.read_replay_parquet_round(self.file, 2)
        # Frame of each tick: its last position; players of team 2 and 3 only, in file order.
        frame_of = {tick: f for f, tick in enumerate(ticks)}
        expected = [[] for _ in ticks]
        for i, tick in enumerate(rows["tick"]):
            if tick in frame_of and rows["team_num"][i] in (2, 3):
                expected[frame_of[tick]].append(i)
        self.assertEqual(offsets, [sum(len(e) for e in expected[:f]) for f in range(len(ticks) + 1)])
        self.assertEqual(metadata["row_count"], offsets[-1])
        self.assertEqual(metadata["frame_count"], len(ticks))
        self.assertEqual(expected[1], [])
        kept = [i for frame in expected for i in frame]
        self.assertGreater(len(kept), 0)
        for r, i in enumerate(kept):
            flags = (1 if rows["is_alive"][i] else 0) | (2 if rows["has_helmet"][i] else 0) | \
                    (4 if rows["has_defuser"][i] else 0) | (8 if rows["has_c4"][i] else 0)
            self.assertEqual(columns["steamid"][r], rows["steamid"][i])
            self.assertEqual(strings[columns["nameId"][r]], rows["name"][i])
            self.assertEqual(columns["teamNum"][r], rows["team_num"][i])
            self.assertEqual(columns["flags"][r], flags)
            self.assertEqual(columns["health"][r], rows["health"][i] or 0)
            self.assertEqual(columns["armor"][r], rows["armor"][i])
            self.assertEqual(columns["balance"][r], rows["balance"][i])
            self.assertEqual(columns["equipmentValue"][r], rows["current_equip_value"][i] or 0)
            self.assertEqual((columns["x"][r], columns["y"][r], columns["z"][r], columns["yaw"][r]),
                             (rows["X"][i], rows["Y"][i], rows["Z"][i], rows["yaw"][i]))
            self.assertEqual(columns["flashDuration"][r], max(rows["flash_duration"][i], 0.0))
            self.assertEqual(strings[columns["inventoryId"][r]], rows["inventory"][i])
            self.assertEqual(strings[columns["activeWeaponId"][r]], rows["active_weapon"][i] or "")
            self.assertEqual(columns["activeWeaponNameId"][r], 0)
            self.assertEqual(strings[columns["playerColorId"][r]], str(rows["player_color"][i]))
        # Texts of dropped rows (the spectator's name) are in the table too.
        self.assertIn("player9", strings)

    @unittest.skipUnless(shutil.which("node"), "node absent")
    def test_stream_equals_the_web_interfaces_test_writer(self):
        """The interface's tests feed its reader with streams of their own writer; it must make
        the module's bytes from the same rows."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "encode_with_web_writer.mjs")
        for row_group, ticks in [(0, [0, 5, 11, 5]), (2, [299, 200, 250, 7])]:
            with self.subTest(row_group=row_group):
                columns = DemoParser.read_replay_parquet_round(self.file, row_group)
                rows = [{name: values[i] for name, values in columns.items()} for i in range(len(columns["tick"]))]
                for row in rows:
                    row["steamid"] = str(row["steamid"])
                metadata = {"fps": 8, "b": {"z": 1, "a": 2}}
                out = self.path("web.bin")
                request = json.dumps({"sampleTicks": ticks, "rows": rows, "metadata": metadata})
                subprocess.run(["node", script, out], input=request, text=True, check=True)
                with open(out, "rb") as f:
                    web = f.read()
                ours = DemoParser.read_replay_parquet_round_binary(self.file, row_group, ticks, json.dumps(metadata))
                self.assertEqual(ours, web)

    def test_stream_failure_texts(self):
        cases = [
            (self.path("absent.parquet"), [], "{}", "sample_ticks must not be empty"),
            (self.file, [1], "[]", "metadata JSON must be an object"),
            (self.file, [1], "5", "metadata JSON must be an object"),
        ]
        for path, ticks, metadata, text in cases:
            with self.subTest(text=text, metadata=metadata):
                with self.assertRaises(module_exception()) as caught:
                    DemoParser.read_replay_parquet_round_binary(path, 0, ticks, metadata)
                self.assertEqual(str(caught.exception), text)
        for metadata in ["", "{", '{"a": 1} x']:
            with self.subTest(metadata=metadata):
                with self.assertRaises(module_exception()) as caught:
                    DemoParser.read_replay_parquet_round_binary(self.file, 0, [1], metadata)
                self.assertTrue(str(caught.exception).startswith("invalid metadata JSON: "), str(caught.exception))
                self.assertGreater(len(str(caught.exception)), len("invalid metadata JSON: "))

    def test_files_that_are_no_replay(self):
        not_parquet = self.path("text.parquet")
        with open(not_parquet, "wb") as f:
            f.write(b"just some text, not a parquet file at all")
        readers = [
            ("rows", lambda p: DemoParser.read_replay_parquet_round(p, 0)),
            ("binary", lambda p: DemoParser.read_replay_parquet_round_binary(p, 0, [1], "{}")),
        ]
        for name, read in readers:
            with self.subTest(reader=name):
                with self.assertRaises(module_exception()) as caught:
                    read(self.path("absent.parquet"))
                self.assertTrue(str(caught.exception).startswith("open replay parquet failed: No such file or directory"),
                                str(caught.exception))
                with self.assertRaises(module_exception()) as caught:
                    read(not_parquet)
                self.assertTrue(str(caught.exception).startswith("read replay parquet metadata failed: "),
                                str(caught.exception))


def journal_record(seq, payload):
    return struct.pack("<HH", seq, len(payload)) + payload


def snapshot(phase, voxels, blocks=()):
    body = bytes([phase, 3, len(voxels)]) + b"".join(bytes([x, y, z, 1, 0, 0, 0, 0]) for x, y, z in voxels)
    return body + struct.pack("<H", len(blocks)) + b"".join(struct.pack("<HQ", k, m) for k, m in blocks)


def delta(phase, blocks):
    return bytes([phase, 2]) + struct.pack("<H", len(blocks)) + b"".join(struct.pack("<HQ", k, m) for k, m in blocks)


class SmokeJournal(unittest.TestCase):
    decode = staticmethod(DemoParser.decode_smoke_voxel_journal)

    def test_frames_as_dictionaries(self):
        journal = journal_record(4, snapshot(7, [(0, 0, 0)])) + journal_record(5, delta(8, [(0, 1 << 2)]))
        frames = self.decode(journal, len(journal), [0, 0, 0])
        self.assertEqual(frames, [
            {"seq": 4, "phase": 7, "voxel_count": 1, "cell_size": 12.0, "cells": [[-186.0, -186.0, -186.0, 1.0]]},
            # Mask bit 2 is Morton code 2, y = 1; the snapshot's voxel stays.
            {"seq": 5, "phase": 8, "voxel_count": 2, "cell_size": 12.0,
             "cells": [[-186.0, -186.0, -186.0, 1.0], [-186.0, -174.0, -186.0, 1.0]]},
        ])
        self.assertEqual(list(frames[0]), ["seq", "phase", "voxel_count", "cell_size", "cells"])
        self.assertIsInstance(frames[0]["cells"][0][3], float)

    def test_every_data_form_and_caller_decode_alike(self):
        column = [(5, 6, z) for z in range(32)]
        journal = journal_record(1, snapshot(0, column))
        expected = [{"seq": 1, "phase": 0, "voxel_count": 32, "cell_size": 12.0,
                     "cells": [[-126.0, -112.0, -186.0, 1.0], [-126.0, -112.0, 186.0, 1.0]]}]
        position = (-0.25, 2.0, 0)  # x: -126.25 lies halfway and goes to the even -126.0
        forms = [journal, bytearray(journal), list(journal), tuple(journal), memoryview(journal)]
        for form in forms:
            with self.subTest(form=type(form).__name__):
                self.assertEqual(self.decode(form, len(journal), position), expected)
        # Extra coordinates are ignored; the call works through an object too.
        with tempfile.NamedTemporaryFile(suffix=".dem") as empty:
            parser = DemoParser(empty.name)
            self.assertEqual(parser.decode_smoke_voxel_journal(journal, 10 ** 6, list(position) + [99.0]), expected)
            self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_limits_and_sequence_filter(self):
        journal = journal_record(3, snapshot(0, [(1, 1, 1)])) + journal_record(11, delta(0, [(0, 1)]))
        seqs = lambda frames: [f["seq"] for f in frames]
        self.assertEqual(self.decode(journal, 0, [0, 0, 0]), [])
        self.assertEqual(self.decode(journal[:3], 3, [0, 0, 0]), [])
        self.assertEqual(seqs(self.decode(journal, len(journal), [0, 0, 0])), [3, 11])
        self.assertEqual(seqs(self.decode(journal, len(journal), [0, 0, 0], 10)), [3])
        self.assertEqual(seqs(self.decode(journal, len(journal), [0, 0, 0], max_seq=70000)), [3, 11])
        self.assertEqual(seqs(self.decode(journal + b"\x01\x02\x03", len(journal) + 3, [0, 0, 0])), [3, 11])

    def test_overruns_and_short_positions_are_value_errors(self):
        journal = journal_record(3, snapshot(0, [(1, 1, 1)]))
        cases = [
            (journal, len(journal) - 1, [0, 0, 0],
             "smoke voxel record at offset 0 overruns declared size %d" % (len(journal) - 1)),
            # A declared size beyond the data is cut to the data's length.
            (journal + journal[:6], 10 ** 9, [0, 0, 0],
             "smoke voxel record at offset %d overruns declared size %d" % (len(journal), len(journal) + 6)),
            (journal, len(journal), [0, 0], "detonation_pos must contain x, y, z"),
            (b"\x00" * 3, 10 ** 9, (), "detonation_pos must contain x, y, z"),
        ]
        for data, size, position, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as caught:
                    self.decode(data, size, position)
                self.assertEqual(str(caught.exception), text)


class InterpreterLock(unittest.TestCase):
    """The binary reader and the smoke decoder let other threads run; the row reader does not."""

    @staticmethod
    def ticks_of_other_thread_during(call):
        stamps, stop = [], threading.Event()

        def other():
            while not stop.is_set():
                stamps.append(time.perf_counter())
                time.sleep(0.001)

        thread = threading.Thread(target=other)
        thread.start()
        time.sleep(0.02)
        try:
            start = time.perf_counter()
            call()
            end = time.perf_counter()
        finally:
            stop.set()
            thread.join()
        return sum(1 for s in stamps if start < s < end), end - start

    # A call shorter than this is too short to tell a released lock from a kept one.
    MIN_SECONDS = 0.25

    def ticks_during_long_enough(self, make_call, limit=64):
        """The other thread's ticks during make_call(n)() and the call's seconds, with the work
        n grown from 1 until the call lasts MIN_SECONDS: no machine is too fast to tell."""
        n = 1
        while True:
            ticks, seconds = self.ticks_of_other_thread_during(make_call(n))
            if seconds >= self.MIN_SECONDS or n >= limit:
                break
            n = min(limit, n * max(2, math.ceil(1.5 * self.MIN_SECONDS / max(seconds, 1e-4))))
        self.assertGreaterEqual(seconds, self.MIN_SECONDS, "the call is too short to tell even at %d times the work" % n)
        return ticks, seconds

    def assert_other_thread_advances(self, make_call):
        ticks, seconds = self.ticks_during_long_enough(make_call)
        self.assertGreaterEqual(ticks, 50, "%d ticks in %.3f s" % (ticks, seconds))

    @staticmethod
    def repeated(call):
        """The work of a call that may run back to back: n calls in a row."""
        return lambda n: lambda: [call() for _ in range(n)]

    def test_smoke_decoder_releases_the_lock(self):
        records = [journal_record(0, snapshot(0, [(16, 16, 16)]))]
        records += [journal_record(i % 65536, delta(1, [(i % 512, i % 2)])) for i in range(1, 20000)]
        journal = b"".join(records)
        self.assert_other_thread_advances(
            self.repeated(lambda: DemoParser.decode_smoke_voxel_journal(journal, len(journal), [0, 0, 0])))

    @needs_fixture
    def test_binary_reader_releases_the_lock_and_the_row_reader_keeps_it(self):
        rows = 400000
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "large.parquet")
            write_fixture(path, 1, rows)
            ticks = list(range(0, rows // 10))
            self.assert_other_thread_advances(
                self.repeated(lambda: DemoParser.read_replay_parquet_round_binary(path, 0, ticks, "{}")))

            # The row reader holds the lock for the whole call, so its work grows with the round
            # (calls back to back would let the other thread run between them).
            def read_rows(n):
                if n > 1:
                    write_fixture(path, 1, rows * n)
                return lambda: DemoParser.read_replay_parquet_round(path, 0)

            ticks, seconds = self.ticks_during_long_enough(read_rows, limit=16)
            # At most a few switches around the call itself.
            self.assertLessEqual(ticks, 20, "%d ticks in %.3f s" % (ticks, seconds))


if __name__ == "__main__":
    unittest.main()
