"""Malformed requests get a 4xx with their reason, never a 500 or a dropped connection."""

import json
import socket
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend, SharedBackendTestCase  # noqa: E402

BIG = 2**63
JSON_TYPE = {"Content-Type": "application/json"}


def raw_exchange(port: int, request: bytes, timeout: float = 10.0) -> bytes:
    """Sends ``request`` as it is and reads the answer until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as conn:
        conn.sendall(request)
        data = b""
        while chunk := conn.recv(65536):
            data += chunk
    return data


class MalformedRequestsTest(SharedBackendTestCase, unittest.TestCase):
    CASES = [
        # (what, method, path, body, status, words of the reason)
        ("JSON nested 100 000 deep", "PUT", "/api/config", b"[" * 100_000 + b"]" * 100_000, 400, "nested too deeply"),
        ("a 5000-digit integer", "POST", "/api/demos/batch-summary", b'{"ids": [' + b"7" * 5000 + b"]}", 400, "5000 digits"),
        ("Infinity", "PUT", "/api/config", b'{"obs": {"port": Infinity}}', 400, "Infinity"),
        ("NaN", "PUT", "/api/config", b'{"locale": NaN}', 400, "NaN"),
        ("1e999", "PUT", "/api/config", b'{"obs": {"port": 1e999}}', 400, "out of range"),
        ("a port out of range", "PUT", "/api/config", {"obs": {"port": 70000}}, 400, "obs.port"),
        ("a port that is no whole number", "PUT", "/api/config", {"obs": {"port": 4455.5}}, 400, "obs.port"),
        ("ids of 2^63 to the library", "POST", "/api/demos/batch-summary", {"ids": [BIG]}, 400, "out of range"),
        ("ids of 2^63 to the ingest", "POST", "/api/demos/batch-ingest", {"demo_ids": [BIG]}, 400, "out of range"),
        ("an id of 2^63 for a roster", "POST", "/api/demo/alias-roster", {"id": BIG}, 400, "out of range"),
        ("an id of 2^63 to copy a project", "POST", "/api/snipline/projects", {"duplicate_from": BIG}, 400, "out of range"),
        ("a 20-digit id text to copy a project", "POST", "/api/snipline/projects", {"duplicate_from": "9" * 20}, 400,
         "project id"),
        ("an id of 2^63 for a montage draft", "POST", "/api/montage/projects", {"project_id": BIG}, 400, "out of range"),
        ("ids of 2^63 of recorded clips", "POST", "/api/recorded-clips/batch-delete", {"ids": [-BIG - 1]}, 400,
         "out of range"),
        ("ids of 2^63 of projects", "POST", "/api/snipline/projects/batch-delete", {"ids": [BIG + 5]}, 400,
         "out of range"),
        ("an id in superscript digits", "POST", "/api/snipline/projects/batch-delete", {"ids": ["²"]}, 400, "integer ids"),
        ("a roster id in Arabic-Indic digits", "POST", "/api/demo/alias-roster", {"id": "٣"}, 400, "library id"),
        ("a path id in Arabic-Indic digits", "GET", "/api/demos/%D9%A3", None, 400, "integer"),
        ("a query number in Arabic-Indic digits", "GET", "/api/demos/compact?limit=%D9%A3", None, 400, "integer"),
        ("a query decimal in Arabic-Indic digits", "GET", "/api/demos/compact?min_kd=%D9%A3", None, 400, "number"),
        ("a body that is no UTF-8", "PUT", "/api/config", b'{"locale": "\xff"}', 400, "Malformed JSON"),
    ]

    def test_each_is_refused_with_its_reason(self):
        with self.backend.context.store.transaction() as conn:
            conn.execute("INSERT INTO demos (id, path, filename, added_at) VALUES (3, '/x/3.dem', '3.dem', 'now')")
        for what, method, path, body, status, reason in self.CASES:
            with self.subTest(what):
                if isinstance(body, dict):
                    answer = self.backend.call(method, path, json_body=body)
                else:
                    answer = self.backend.call(method, path, body=body, headers=JSON_TYPE if body else {})
                self.assertEqual(answer.status, status, answer)
                self.assertIn(reason, answer.json()["detail"])
        self.assertEqual(self.backend.call("GET", "/api/config").json()["obs"]["port"], 4455)   # nothing stored

    def test_a_length_that_is_no_plain_number(self):
        port = self.backend.port
        for length in ("²", "٣", "+5", "0x10", "1 2"):
            with self.subTest(length=length):
                head = (f"PUT /api/config HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                        f"Content-Length: {length}\r\n\r\n{{}}").encode("utf-8")
                answer = raw_exchange(port, head)
                self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer[:80])
                self.assertIn(b"Content-Length", answer)

    def test_head_of_the_event_stream_has_no_body(self):
        port = self.backend.port
        answer = raw_exchange(port, f"HEAD /api/demos/stream HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        head, _, body = answer.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 200 "), head)
        self.assertIn(b"text/event-stream", head)
        self.assertEqual(body, b"")
        self.assertEqual(self.backend.context.events.subscriber_count(), 0)


class HandlerFaultTest(unittest.TestCase):
    def test_a_fault_inside_a_handler_is_a_500_with_a_text(self):
        with InProcessBackend() as backend:
            def not_json(request):
                return {"value": float("nan")}   # cannot be written as JSON

            def broken(request):
                raise KeyError("missing member")

            backend.server.router.add_route("GET", "/api/test/not-json", not_json)
            backend.server.router.add_route("GET", "/api/test/broken", broken)
            for path, words in (("/api/test/not-json", "ValueError"), ("/api/test/broken", "missing member")):
                with self.subTest(path=path):
                    answer = backend.call("GET", path)
                    self.assertEqual(answer.status, 500)
                    self.assertIn(words, answer.json()["detail"])


class StoredConfigurationTest(unittest.TestCase):
    def test_a_stored_file_with_infinity_is_kept_aside_and_the_paths_answer(self):
        with tempfile.TemporaryDirectory() as data_dir, InProcessBackend(Path(data_dir)) as backend:
            config = Path(backend.env["CS2_QUORVIS_CONFIG"])
            config.write_text('{"locale": "en", "obs": {"port": Infinity}}', encoding="utf-8")
            backend.context.config = type(backend.context.config)(config)   # as a restart reads it
            answer = backend.call("GET", "/api/config")
            self.assertEqual(answer.status, 200)
            self.assertEqual(answer.json()["obs"]["port"], 4455)
            kept = [p for p in config.parent.iterdir() if p.name.startswith(config.name + ".damaged-")]
            self.assertEqual([p.read_text() for p in kept], ['{"locale": "en", "obs": {"port": Infinity}}'])
            self.assertEqual(backend.call("PUT", "/api/config", json_body={"locale": "en"}).status, 200)
            json.loads(config.read_text())   # written back as strict JSON


if __name__ == "__main__":
    unittest.main()
