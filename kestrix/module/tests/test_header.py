"""parse_header: the file-header message of a demo, read without running the parse."""

import os
import tempfile
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS, SAMPLE, module_exception

HEADER_KEYS = {
    "demo_file_stamp", "patch_version", "server_name", "client_name", "map_name", "game_directory",
    "fullpackets_version", "allow_clientside_entities", "allow_clientside_particles", "addons",
    "demo_version_name", "demo_version_guid",
}


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def frame(command, payload, tick=0):
    return varint(command) + varint(tick) + varint(len(payload)) + payload


def text_field(number, text):
    data = text.encode()
    return varint(number << 3 | 2) + varint(len(data)) + data


STAMP = b"PBDEMS2\x00" + bytes(8)


class DemoFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def parser_of(self, data):
        path = os.path.join(self.folder.name, "demo.dem")
        with open(path, "wb") as out:
            out.write(data)
        return kestrix.DemoParser(path)


class ParseHeaderFailures(DemoFiles):
    def test_texts(self):
        header = text_field(1, "PBDEMS2") + text_field(5, "de_test")
        cases = [
            ("empty", b"", "UnknownFile"),
            ("short", b"PBDEMS2\x00\x01", "UnknownFile"),
            ("text file", b"just some words in a file\n", "UnknownFile"),
            ("binary stamp", b"\xff" * 32, "UnknownFile"),
            ("previous engine", b"HL2DEMO\x00" + bytes(40), "Source1DemoError"),
            ("cut inside the frame header", STAMP + b"\x81", "OutOfBytesError"),
            ("payload past the end", STAMP + frame(1, header)[:-3], "MalformedMessage"),
            ("first frame not the header", STAMP + frame(2, header), "MalformedMessage"),
            ("unknown command", STAMP + frame(30, b""), "UnknownDemoCmd(30)"),
            ("undecodable header", STAMP + frame(1, b"\x0a\x05ab"), "MalformedMessage"),
        ]
        for name, data, text in cases:
            with self.subTest(name):
                parser = self.parser_of(data)
                with self.assertRaises(module_exception()) as caught:
                    parser.parse_header()
                self.assertEqual(caught.exception.args, (text,))
                self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_other_methods_fail_with_the_parse_error(self):
        parser = self.parser_of(b"HL2DEMO\x00" + bytes(40))
        for method in (parser.parse_player_info, parser.parse_skins, parser.list_game_events,
                       parser.list_updated_fields, lambda: parser.parse_event("round_end"),
                       lambda: parser.parse_events(["all"])):
            with self.assertRaises(module_exception()) as caught:
                method()
            self.assertEqual(str(caught.exception), "Source1DemoError")
        with self.assertRaises(ValueError) as caught:
            parser.parse_voice()
        self.assertEqual(str(caught.exception), "Source1DemoError")
        self.assertEqual(parser.last_parse_seconds(), 0.0)


class ParseHeader(DemoFiles):
    def test_hand_made_header(self):
        payload = text_field(1, "PBDEMS2") + text_field(5, "de_test") + varint(2 << 3) + varint(14090)
        header = self.parser_of(STAMP + frame(1, payload)).parse_header()
        self.assertEqual(set(header), HEADER_KEYS)
        self.assertEqual(header["map_name"], "de_test")
        self.assertEqual(header["patch_version"], "14090")
        self.assertEqual(header["allow_clientside_entities"], "false")
        self.assertEqual(header["server_name"], "")

    def test_compression_bit_is_not_consulted(self):
        payload = text_field(1, "PBDEMS2") + text_field(5, "de_x")
        header = self.parser_of(STAMP + frame(1 | 0x40, payload)).parse_header()
        self.assertEqual(header["map_name"], "de_x")

    def test_real_demos(self):
        paths = [os.path.join(DEMO_DIR, n + ".dem") for n in RECORDINGS] + [SAMPLE]
        paths = [p for p in paths if p and os.path.exists(p)]
        if not paths:
            self.skipTest("no demos")
        for path in paths:
            with self.subTest(path=path):
                parser = kestrix.DemoParser(path)
                header = parser.parse_header()
                self.assertEqual(set(header), HEADER_KEYS)
                self.assertTrue(header["demo_file_stamp"].startswith("PBDEMS2"))
                self.assertTrue(header["map_name"])
                self.assertEqual(parser.last_parse_seconds(), 0.0)
                with open(path, "rb") as demo:
                    cut = self.parser_of(demo.read(40))
                with self.assertRaises(module_exception()) as caught:
                    cut.parse_header()
                self.assertIn(str(caught.exception), ("OutOfBytesError", "MalformedMessage"))


if __name__ == "__main__":
    unittest.main()
