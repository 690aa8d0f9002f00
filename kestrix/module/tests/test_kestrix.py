"""The module surface of kestrix: classes, construction, failures and their texts."""

import os
import sys
import tempfile
import types
import unittest

import kestrix

DEMO_DIR = os.environ.get("KESTRIX_DEMO_DIR", "")
SAMPLE = os.environ.get("KESTRIX_SAMPLE_DEMO", "")
RECORDINGS = ["14090", "14132", "14150_ag2"]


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
        method = kestrix.DemoParser.last_parse_seconds
        self.assertEqual(method.__text_signature__, "($self)")
        self.assertEqual(method.__doc__, "Most recent native parse duration, excluding Python materialization/export.")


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

    def test_directory_is_no_demo(self):
        with self.assertRaises(module_exception()):
            parser = kestrix.DemoParser(tempfile.gettempdir())
            del parser


if __name__ == "__main__":
    unittest.main()
