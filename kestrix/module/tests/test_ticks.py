"""parse_ticks and WantedPropState: signatures, argument rules and their texts, the duration."""

import inspect
import os
import tempfile
import types
import unittest

import kestrix
from test_kestrix import module_exception

SAMPLE = os.environ.get("KESTRIX_SAMPLE_DEMO", "")
EVENTS = os.environ.get("KESTRIX_EVENTS_DEMO", "")
TICKS_SIGNATURE = "(self, /, wanted_props, *, players=None, ticks=None, prop_states=None, _reference=False)"


def cause_chain(error):
    chain = []
    while error.__cause__ is not None:
        error = error.__cause__
        chain.append((type(error), str(error)))
    return chain


class Signatures(unittest.TestCase):
    def test_parse_ticks(self):
        method = kestrix.DemoParser.parse_ticks
        self.assertEqual(method.__text_signature__,
                         "($self, wanted_props, *, players=None, ticks=None, prop_states=None, _reference=False)")
        self.assertIsNone(method.__doc__)
        signature = inspect.signature(method)
        self.assertEqual(str(signature), TICKS_SIGNATURE)
        kinds = [p.kind for p in signature.parameters.values()]
        self.assertEqual(kinds, [inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD]
                         + [inspect.Parameter.KEYWORD_ONLY] * 4)

    def test_wanted_prop_state(self):
        self.assertEqual(kestrix.WantedPropState.__text_signature__, "(prop, state)")
        self.assertEqual(str(inspect.signature(kestrix.WantedPropState)), "(prop, state)")
        state = kestrix.WantedPropState("is_alive", True)
        # Nothing but the constructor: the values are read only by parse_ticks.
        self.assertEqual([n for n in dir(state) if not n.startswith("__")], [])
        self.assertFalse(hasattr(state, "prop"))
        self.assertFalse(hasattr(state, "state"))


class WantedPropStateConstructor(unittest.TestCase):
    def test_accepted_forms(self):
        for args, kwargs in [(("is_alive", True), {}), ((), {"prop": "health", "state": 100}),
                             (("health",), {"state": 2**40}), (("yaw", 1.5), {}), (("team_name", "CT"), {}),
                             (("big", -3000000000), {})]:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertIsInstance(kestrix.WantedPropState(*args, **kwargs), kestrix.WantedPropState)

    def test_refusals(self):
        cases = [
            (lambda: kestrix.WantedPropState(1, True), TypeError,
             "argument 'prop': 'int' object cannot be converted to 'str'"),
            (lambda: kestrix.WantedPropState(b"is_alive", True), TypeError,
             "argument 'prop': 'bytes' object cannot be converted to 'str'"),
            (lambda: kestrix.WantedPropState("is_alive", None), ValueError, "Unsupported type for Variant"),
            (lambda: kestrix.WantedPropState("is_alive", [True]), ValueError, "Unsupported type for Variant"),
            (lambda: kestrix.WantedPropState("is_alive", {"a": 1}), ValueError, "Unsupported type for Variant"),
        ]
        for call, kind, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(Exception) as caught:
                    call()
                self.assertIs(type(caught.exception), kind)
                self.assertEqual(str(caught.exception), text)
        for call in [lambda: kestrix.WantedPropState("is_alive"), lambda: kestrix.WantedPropState(),
                     lambda: kestrix.WantedPropState("a", 1, 2), lambda: kestrix.WantedPropState("a", value=1)]:
            with self.assertRaises(TypeError):
                call()


class TickArguments(unittest.TestCase):
    """Argument rules; an empty file binds every argument and then fails in the driver."""

    def setUp(self):
        self.file = tempfile.NamedTemporaryFile(suffix=".dem")
        self.parser = kestrix.DemoParser(self.file.name)

    def tearDown(self):
        self.file.close()

    def test_type_errors_name_the_argument(self):
        ticks = self.parser.parse_ticks
        plain = types.SimpleNamespace
        cases = [
            (lambda: ticks("health"), "argument 'wanted_props': Can't extract `str` to `Vec`"),
            (lambda: ticks(5), "argument 'wanted_props': 'int' object cannot be cast as 'Sequence'"),
            (lambda: ticks(None), "argument 'wanted_props': 'NoneType' object cannot be cast as 'Sequence'"),
            (lambda: ticks(["health", 1]), "argument 'wanted_props': 'int' object cannot be converted to 'str'"),
            (lambda: ticks(["X"], players="76561198000000000"), "argument 'players': Can't extract `str` to `Vec`"),
            (lambda: ticks(["X"], players={1}), "argument 'players': 'set' object cannot be cast as 'Sequence'"),
            (lambda: ticks(["X"], players=7), "argument 'players': 'int' object cannot be cast as 'Sequence'"),
            (lambda: ticks(["X"], players=["1"]), "argument 'players': 'str' object cannot be interpreted as an integer"),
            (lambda: ticks(["X"], players=[1.0]),
             "argument 'players': 'float' object cannot be interpreted as an integer"),
            (lambda: ticks(["X"], ticks="64"), "argument 'ticks': Can't extract `str` to `Vec`"),
            (lambda: ticks(["X"], ticks=[None]), "argument 'ticks': 'NoneType' object cannot be interpreted as an integer"),
            (lambda: ticks(["X"], prop_states="is_alive"), "argument 'prop_states': Can't extract `str` to `Vec`"),
            (lambda: ticks(["X"], prop_states=kestrix.WantedPropState("is_alive", True)),
             "argument 'prop_states': 'kestrix.WantedPropState' object cannot be cast as 'Sequence'"),
            (lambda: ticks(["X"], prop_states=[object()]),
             "argument 'prop_states': failed to extract field WantedPropState.prop"),
            (lambda: ticks(["X"], prop_states=[plain(prop=1, state=True)]),
             "argument 'prop_states': failed to extract field WantedPropState.prop"),
            (lambda: ticks(["X"], prop_states=[plain(prop="is_alive")]),
             "argument 'prop_states': failed to extract field WantedPropState.state"),
            (lambda: ticks(["X"], prop_states=[plain(prop="is_alive", state=None)]),
             "argument 'prop_states': failed to extract field WantedPropState.state"),
            (lambda: ticks(["X"], _reference=1), "argument '_reference': 'int' object cannot be converted to 'bool'"),
            (lambda: ticks(["X"], _reference=None),
             "argument '_reference': 'NoneType' object cannot be converted to 'bool'"),
            # Converted in order: the first wrong argument is the one named.
            (lambda: ticks("X", players="y", _reference=1), "argument 'wanted_props': Can't extract `str` to `Vec`"),
            (lambda: ticks(["X"], players="y", prop_states="z"), "argument 'players': Can't extract `str` to `Vec`"),
        ]
        for call, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertIs(type(caught.exception), TypeError)
                self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.parser.last_parse_seconds(), 0.0)

    def test_prop_state_errors_keep_their_causes(self):
        cases = [
            (types.SimpleNamespace(prop="is_alive"), "state", AttributeError),
            (types.SimpleNamespace(prop="is_alive", state=[1]), "state", ValueError),
            (types.SimpleNamespace(state=True), "prop", AttributeError),
            (types.SimpleNamespace(prop=b"x", state=True), "prop", TypeError),
        ]
        for element, field, underlying in cases:
            with self.subTest(field=field, underlying=underlying.__name__):
                with self.assertRaises(TypeError) as caught:
                    self.parser.parse_ticks(["X"], prop_states=[element])
                chain = cause_chain(caught.exception)
                self.assertEqual(chain[0], (TypeError, "failed to extract field WantedPropState." + field))
                self.assertIs(chain[1][0], underlying)

    def test_overflow_passes_unchanged(self):
        cases = [dict(players=[-1]), dict(players=[2**64]), dict(ticks=[2**31]), dict(ticks=[-2**31 - 1]),
                 dict(players=[1, -5])]
        for kwargs in cases:
            with self.subTest(**{k: str(v) for k, v in kwargs.items()}):
                with self.assertRaises(OverflowError) as caught:
                    self.parser.parse_ticks(["X"], **kwargs)
                self.assertFalse(str(caught.exception).startswith("argument"), str(caught.exception))

    def test_binding(self):
        cases = [
            lambda: self.parser.parse_ticks(),
            lambda: self.parser.parse_ticks(["X"], [1]),
            lambda: self.parser.parse_ticks(["X"], player=[1]),
            lambda: self.parser.parse_ticks(["X"], wanted_props=["Y"]),
            lambda: kestrix.DemoParser.parse_ticks(object(), ["X"]),
        ]
        for number, call in enumerate(cases):
            with self.subTest(case=number):
                with self.assertRaises(TypeError):
                    call()

    def test_accepted_forms_reach_the_driver(self):
        class Subclass(kestrix.WantedPropState):
            pass

        states = [
            kestrix.WantedPropState("is_alive", True),
            Subclass("team_num", 3),
            types.SimpleNamespace(prop="health", state=100),
        ]
        calls = [
            lambda: self.parser.parse_ticks(("X", "Y")),
            lambda: self.parser.parse_ticks(wanted_props=[]),
            lambda: self.parser.parse_ticks(["X"], players=(76561198000000000, 2**64 - 1), ticks=range(3)),
            lambda: self.parser.parse_ticks(["X"], players=[], ticks=[], prop_states=[]),
            lambda: self.parser.parse_ticks(["X"], players=None, ticks=None, prop_states=None, _reference=False),
            lambda: self.parser.parse_ticks(["X"], ticks=[-2**31, 2**31 - 1], prop_states=states, _reference=True),
        ]
        for number, call in enumerate(calls):
            with self.subTest(case=number):
                with self.assertRaises(module_exception()) as caught:
                    call()
                self.assertEqual(str(caught.exception), "UnknownFile")
        self.assertEqual(self.parser.last_parse_seconds(), 0.0)


@unittest.skipUnless(SAMPLE and os.path.exists(SAMPLE), "sample demo absent")
class Duration(unittest.TestCase):
    def test_driver_time_kept_across_failures(self):
        parser = kestrix.DemoParser(SAMPLE)
        self.assertIsInstance(parser.parse_ticks(["X", "health"]), dict)
        seconds = parser.last_parse_seconds()
        self.assertGreater(seconds, 0.0)
        with self.assertRaises(TypeError):
            parser.parse_ticks("X")
        self.assertEqual(parser.last_parse_seconds(), seconds)
        parser.parse_ticks(["X"], _reference=True)
        self.assertNotEqual(parser.last_parse_seconds(), seconds)

    def test_a_demo_the_driver_cannot_parse(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, "broken.dem")
            with open(SAMPLE, "rb") as whole:
                data = whole.read()
            with open(broken, "wb") as out:  # the frames after the file header garbled
                out.write(data[:16] + bytes(b ^ 0x5A for b in data[16:200]) + data[200:])
            parser = kestrix.DemoParser(broken)
            with self.assertRaises(module_exception()) as driver:
                parser.parse_event("player_death")
            for reference in (False, True):
                with self.subTest(reference=reference):
                    with self.assertRaises(module_exception()) as caught:
                        parser.parse_ticks(["X", "health"], _reference=reference)
                    self.assertEqual(caught.exception.args, driver.exception.args)
            self.assertEqual(parser.last_parse_seconds(), 0.0)

class BuiltDemos(unittest.TestCase):
    """The builder's demos: the row channels (a segment-unsafe prop among the wanted ones), the
    plain driver and the columns without sparse storage give one dict."""

    WANTED = ["X", "Y", "Z", "health", "is_alive", "yaw", "active_weapon_name", "m_pReserveAmmo", "balance"]

    def test_driver_paths_agree(self):
        demos = [path for path in (SAMPLE, EVENTS) if path and os.path.exists(path)]
        if not demos:
            self.skipTest("built demos absent")
        for path in demos:
            with self.subTest(demo=os.path.basename(path)):
                parser = kestrix.DemoParser(path)
                result = parser.parse_ticks(self.WANTED)
                self.assertGreater(len(result["tick"]), 10)
                self.assertEqual(len({len(values) for values in result.values()}), 1)
                self.assertEqual(list(result)[-3:], ["tick", "steamid", "name"])
                self.assertEqual(parser.parse_ticks(self.WANTED, _reference=True), result)
                os.environ["TERVANDOLO_SPARSE_COLUMNS"] = "0"
                try:
                    self.assertEqual(parser.parse_ticks(self.WANTED), result)
                finally:
                    del os.environ["TERVANDOLO_SPARSE_COLUMNS"]


if __name__ == "__main__":
    unittest.main()
