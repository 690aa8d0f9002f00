"""The module surface of kestrix: classes, construction, failures and their texts."""

import inspect
import os
import subprocess
import sys
import tempfile
import types
import unittest

import kestrix

# The real recordings: VANTORA_DEMO_DIR when it is set (an empty folder hides them), else the
# folder the build was configured with.
DEMO_DIR = os.environ.get("VANTORA_DEMO_DIR") or os.environ.get("VANTORA_CONFIGURED_DEMO_DIR", "")
SAMPLE = os.environ.get("KESTRIX_SAMPLE_DEMO", "")
RECORDINGS = ["14090", "14132", "14150_ag2"]

HEADER_DOC = "\n".join([
    "Parses header message (different from the first 16 bytes of the file)",
    "Should have the following fields:",
    "",
    '"addons", "server_name", "demo_file_stamp", "network_protocol",',
    '"map_name", "fullpackets_version", "allow_clientside_entities",',
    '"allow_clientside_particles", "demo_version_name", "demo_version_guid",',
    '"client_name", "game_directory"',
])

GRENADES_DOC = "\n".join([
    "Returns all coordinates of all grenades along with info about thrower.",
    "",
    "Example:",
    "          X           Y       Z  tick  thrower_steamid grenade_type",
    "0  -388.875  1295.46875 -5120.0   982              NaN    HeGrenade",
    "1  -388.875  1295.46875 -5120.0   983              NaN    HeGrenade",
    "2  -388.875  1295.46875 -5120.0   983              NaN    HeGrenade",
])
UTILITY_EFFECTS_DOC = "\n".join([
    "Parse sparse smoke-voxel and inferno-cell state changes in one demo pass.",
    "",
    "Unlike calling ``parse_grenades`` and ``parse_infernos`` separately, this",
    "filters non-smoke projectiles before output and copies large voxel buffers",
    "only when ``m_nVoxelUpdate`` changes.",
])
INFERNOS_DOC = "\n".join([
    "Collect CInferno fire-cell state across ticks.",
    "",
    "Returns columns similar to ``parse_grenades`` plus requested fire props",
    "such as ``m_firePositions``, ``m_bFireIsBurning``, ``m_fireCount``.",
])

# The methods in table order: text signature and documentation (None: no documentation).
METHODS = {
    "cpu_runtime_revision": ("()", None),
    "last_parse_seconds": ("($self)", "Most recent native parse duration, excluding Python materialization/export."),
    "parse_header": ("($self)", HEADER_DOC),
    "list_updated_fields": ("($self)", "Returns the names of game events present in the demo"),
    "list_game_events": ("($self)", None),
    "parse_grenades": ("($self, *, extra=None, grenades=True)", GRENADES_DOC),
    "parse_utility_effects": ("($self, *, extra=None)", UTILITY_EFFECTS_DOC),
    "parse_infernos": ("($self, *, extra=None)", INFERNOS_DOC),
    "parse_player_info": ("($self)", None),
    "parse_item_drops": ("($self)", None),
    "parse_skins": ("($self)", None),
    "parse_event": ("($self, event_name, *, player=None, other=None)", None),
    "parse_events": ("($self, event_name, *, player=None, other=None)", None),
    "parse_voice": ("($self)", None),
    "write_replay_parquet": ("($self, output_path, wanted_props, ticks, round_numbers)",
                             "Parse all requested replay ticks once and write one Parquet row group per round."),
    "decode_smoke_voxel_journal": ("(data, declared_size, detonation_pos, max_seq=None)",
                                   "Decode a cumulative CS2 smoke journal and project every geometry change."),
    "read_replay_parquet_round": ("(parquet_path, row_group)",
                                  "Read one replay Parquet row group without requiring PyArrow in Python."),
    "read_replay_parquet_round_binary": ("(parquet_path, row_group, sample_ticks, metadata_json)",
                                         "\n".join([
                                             "Read one replay row group into the compact columnar binary protocol.",
                                             "",
                                             "The bytes are meant to travel over HTTP unchanged and to be viewed in "
                                             "place as the",
                                             "page's typed arrays: no data frame and no per-row dictionaries are "
                                             "created.",
                                         ])),
    "parse_ticks": ("($self, wanted_props, *, players=None, ticks=None, prop_states=None, _reference=False)", None),
}


def module_exception():
    """The module's exception type, reached the only way there is: by a failure."""
    try:
        kestrix.DemoParser(os.path.join(tempfile.gettempdir(), "kestrix-no-such-demo.dem"))
    except Exception as error:  # noqa: BLE001 - the type is not importable by design
        return type(error)
    raise AssertionError("opening a missing file did not fail")


class ModuleSurface(unittest.TestCase):
    def test_two_classes_and_no_functions(self):
        public = {name for name in dir(kestrix) if not name.startswith("_")}
        self.assertEqual(public, {"DemoParser", "WantedPropState"})
        for name in public:
            self.assertIsInstance(getattr(kestrix, name), type)
        functions = [n for n in dir(kestrix) if isinstance(getattr(kestrix, n), types.BuiltinFunctionType)]
        self.assertEqual(functions, [])

    def test_built_for_this_interpreter(self):
        tag = "cpython-%d%d" % sys.version_info[:2]
        self.assertIn(tag, os.path.basename(kestrix.__file__))

    def test_signatures_and_documentation(self):
        self.assertEqual(kestrix.DemoParser.__text_signature__, "(demo_path)")
        self.assertEqual(str(inspect.signature(kestrix.DemoParser)), "(demo_path)")
        for name, (signature, doc) in METHODS.items():
            with self.subTest(method=name):
                method = getattr(kestrix.DemoParser, name)
                self.assertEqual(method.__text_signature__, signature)
                self.assertEqual(method.__doc__, doc)
        # Static methods take no object; the others show it as the first parameter.
        self.assertEqual(str(inspect.signature(kestrix.DemoParser.cpu_runtime_revision)), "()")
        event = inspect.signature(kestrix.DemoParser.parse_event)
        self.assertEqual(str(event), "(self, /, event_name, *, player=None, other=None)")
        kinds = [p.kind for p in event.parameters.values()]
        self.assertEqual(kinds, [inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                 inspect.Parameter.KEYWORD_ONLY, inspect.Parameter.KEYWORD_ONLY])

    def test_method_table(self):
        own = [name for name, value in vars(kestrix.DemoParser).items() if not name.startswith("_")]
        self.assertEqual(own, list(METHODS))
        self.assertIsInstance(vars(kestrix.DemoParser)["cpu_runtime_revision"], staticmethod)


class CpuRuntimeRevision(unittest.TestCase):
    def test_same_text_on_the_class_and_on_objects(self):
        revision = kestrix.DemoParser.cpu_runtime_revision()
        self.assertEqual(revision, "tervandolo-21f6a9b-quorvis-cpu1-fixed8")
        self.assertEqual(len(revision), 38)
        with tempfile.NamedTemporaryFile(suffix=".dem") as empty:
            parser = kestrix.DemoParser(empty.name)
            self.assertEqual(parser.cpu_runtime_revision(), revision)
            self.assertEqual(parser.last_parse_seconds(), 0.0)
        with self.assertRaises(TypeError):
            kestrix.DemoParser.cpu_runtime_revision(1)


class ArgumentRules(unittest.TestCase):
    """Argument types and binding of the event methods; refused before anything is parsed."""

    def setUp(self):
        self.file = tempfile.NamedTemporaryFile(suffix=".dem")
        self.parser = kestrix.DemoParser(self.file.name)

    def tearDown(self):
        self.file.close()

    def test_type_errors_name_the_argument(self):
        cases = [
            (lambda: self.parser.parse_event(5), "argument 'event_name': 'int' object cannot be converted to 'str'"),
            (lambda: self.parser.parse_event(["round_end"]),
             "argument 'event_name': 'list' object cannot be converted to 'str'"),
            (lambda: self.parser.parse_events("round_end"), "argument 'event_name': Can't extract `str` to `Vec`"),
            (lambda: self.parser.parse_events(7), "argument 'event_name': 'int' object cannot be cast as 'Sequence'"),
            (lambda: self.parser.parse_events(["a", 1]),
             "argument 'event_name': 'int' object cannot be converted to 'str'"),
            (lambda: self.parser.parse_event("x", player="health"), "argument 'player': Can't extract `str` to `Vec`"),
            (lambda: self.parser.parse_events(["x"], other={"a": 1}),
             "argument 'other': 'dict' object cannot be cast as 'Sequence'"),
            (lambda: self.parser.parse_event("x", other=[b"m_iHealth"]),
             "argument 'other': 'bytes' object cannot be converted to 'str'"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)

    def test_binding(self):
        cases = [
            lambda: self.parser.parse_event(),
            lambda: self.parser.parse_event("a", ["health"]),
            lambda: self.parser.parse_event("a", players=["health"]),
            lambda: self.parser.parse_event("a", event_name="b"),
            lambda: self.parser.parse_events(),
            lambda: self.parser.parse_header(1),
            lambda: self.parser.parse_voice(x=1),
            lambda: kestrix.DemoParser.parse_player_info(object()),
        ]
        for number, call in enumerate(cases):
            with self.subTest(case=number):
                with self.assertRaises(TypeError):
                    call()

    def test_keywords_and_none_are_accepted(self):
        # The arguments bind; the empty file then fails in the parse, not in the binding.
        calls = [
            lambda: self.parser.parse_event(event_name="round_end", player=None, other=None),
            lambda: self.parser.parse_events(("round_end",), player=[], other=("X",)),
        ]
        for call in calls:
            with self.assertRaises(module_exception()) as caught:
                call()
            self.assertEqual(str(caught.exception), "UnknownFile")


class Construction(unittest.TestCase):
    def test_recordings(self):
        for name in RECORDINGS:
            path = os.path.join(DEMO_DIR, name + ".dem")
            if not os.path.exists(path):
                continue
            with self.subTest(recording=name):
                parser = kestrix.DemoParser(path)
                self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_sample_and_keyword(self):
        if not os.path.exists(SAMPLE):
            self.skipTest("sample demo absent")
        parser = kestrix.DemoParser(demo_path=SAMPLE)
        self.assertIsInstance(parser.last_parse_seconds(), float)
        self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_empty_file_constructs(self):
        with tempfile.NamedTemporaryFile(suffix=".dem") as empty:
            kestrix.DemoParser(empty.name)

    def test_wrong_argument_types(self):
        with self.assertRaises(TypeError) as caught:
            kestrix.DemoParser(5)
        self.assertTrue(str(caught.exception).startswith("argument 'demo_path': "), str(caught.exception))
        with self.assertRaises(TypeError):
            kestrix.DemoParser()
        with self.assertRaises(TypeError):
            kestrix.DemoParser("a", "b")
        with self.assertRaises(TypeError):
            kestrix.DemoParser(path="a")
        with self.assertRaises(TypeError):
            kestrix.DemoParser.last_parse_seconds(object())


class ModuleException(unittest.TestCase):
    def test_missing_file_text(self):
        path = os.path.join(tempfile.gettempdir(), "kestrix-missing", "x.dem")
        with self.assertRaises(Exception) as caught:
            kestrix.DemoParser(path)
        error = caught.exception
        self.assertEqual(error.args, (str(error),))
        self.assertTrue(str(error).endswith(". File name: " + path), str(error))
        self.assertTrue(str(error).startswith("No such file or directory (os error 2)"), str(error))

    def test_type_is_created_once_and_stays_hidden(self):
        first, second = module_exception(), module_exception()
        self.assertIs(first, second)
        self.assertEqual(first.__name__, "Exception")
        self.assertEqual(first.__module__, "DemoParser")
        self.assertTrue(issubclass(first, Exception))
        self.assertIsNot(first, Exception)
        self.assertIsNone(first.__doc__)
        for name in dir(kestrix):
            self.assertIsNot(getattr(kestrix, name), first)

    def test_import_does_not_create_the_type(self):
        script = "\n".join([
            "import kestrix",
            "def ours(): return [c for c in Exception.__subclasses__() if c.__module__ == 'DemoParser']",
            "before = len(ours())",
            "try:",
            "    kestrix.DemoParser('/no/such/demo.dem')",
            "except Exception as e:",
            "    caught = type(e)",
            "print(before, len(ours()), ours()[0] is caught)",
        ])
        out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True)
        self.assertEqual(out.stdout.split(), ["0", "1", "True"])

    def test_directory_is_no_demo(self):
        with self.assertRaises(module_exception()):
            parser = kestrix.DemoParser(tempfile.gettempdir())
            del parser


if __name__ == "__main__":
    unittest.main()
