"""The routes table and the multipart reader."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import harness  # noqa: E402,F401  (puts app/ on the path)

from server.multipart import parse_multipart  # noqa: E402
from server.routing import ApiError, Request, Router  # noqa: E402


def handler_named(name):
    def handler(request):
        return name
    return handler


class RouterTest(unittest.TestCase):
    def setUp(self):
        self.router = Router()
        for method, pattern in [("GET", "/api/demos/{id}"), ("GET", "/api/demos/compact"),
                                ("POST", "/api/demos/{id}/analyze"), ("GET", "/api/demo/radar-map/{map}"),
                                ("POST", "/api/snipline/projects/{id}/snapshots/{snapshot}/restore")]:
            self.router.add_route(method, pattern, handler_named(f"{method} {pattern}"))

    def test_matching(self):
        cases = [
            ("GET", "/api/demos/compact", "GET /api/demos/compact", {}),
            ("GET", "/api/demos/12", "GET /api/demos/{id}", {"id": "12"}),
            ("POST", "/api/demos/7/analyze", "POST /api/demos/{id}/analyze", {"id": "7"}),
            ("GET", "/api/demo/radar-map/de%20dust2", "GET /api/demo/radar-map/{map}", {"map": "de dust2"}),
            ("POST", "/api/snipline/projects/3/snapshots/9/restore",
             "POST /api/snipline/projects/{id}/snapshots/{snapshot}/restore", {"id": "3", "snapshot": "9"}),
            ("HEAD", "/api/demos/12", "GET /api/demos/{id}", {"id": "12"}),
        ]
        for method, path, expected, params in cases:
            with self.subTest(path=path):
                route, found, _ = self.router.match(method, path)
                self.assertIsNotNone(route)
                self.assertEqual(route.handler(None), expected)
                self.assertEqual(found, params)

    def test_no_match(self):
        cases = [
            ("GET", "/api/demos/12/extra", False),    # a parameter never spans a slash
            ("GET", "/api/demos/", False),
            ("DELETE", "/api/demos/12", True),        # known path, other method: 405
            ("GET", "/api/nothing", False),
        ]
        for method, path, other_method in cases:
            with self.subTest(path=path, method=method):
                route, _, other = self.router.match(method, path)
                self.assertIsNone(route)
                self.assertEqual(other, other_method)

    def test_twice_registered_is_an_error(self):
        with self.assertRaises(ValueError):
            self.router.add_route("GET", "/api/demos/{id}", handler_named("again"))


class AreaLoadingTest(unittest.TestCase):
    def test_a_missing_area_stops_the_start_unless_it_is_optional(self):
        from server.app import App, AreaMissing, register_areas

        class Context:
            store = None

        app = App(Context(), Router())
        with self.assertRaises(AreaMissing) as caught:
            register_areas(app, ("server.contract", "analysys.routes"))   # a typo drops no area silently
        self.assertIn("analysys.routes", str(caught.exception))
        loaded = register_areas(App(Context(), Router()), ("server.contract", "snapshots.routes"),
                                optional=frozenset({"snapshots.routes"}))
        self.assertEqual(loaded, ["server.contract"])


class RequestTest(unittest.TestCase):
    def request(self, query="", body=b"", params=None):
        return Request("GET", "/x", query, {"Content-Type": "application/json"}, body, None, params)

    def test_values_and_their_refusals(self):
        request = self.request("limit=5&offset=&sort_key=date&n=abc&f=1.5&inf=inf", params={"id": "42", "bad": "4x"})
        self.assertEqual(request.int_param("id"), 42)
        self.assertEqual(request.query_int("limit", 12), 5)
        self.assertEqual(request.query_int("offset", 0), 0)
        self.assertEqual(request.query_float("f"), 1.5)
        for call in (lambda: request.int_param("bad"), lambda: request.query_int("n"),
                     lambda: request.query_int("limit", maximum=4), lambda: request.query_float("inf")):
            with self.assertRaises(ApiError) as caught:
                call()
            self.assertEqual(caught.exception.status, 400)

    def test_json_bodies(self):
        self.assertEqual(self.request(body=b'{"a": 1}').json_object(), {"a": 1})
        self.assertEqual(self.request(body=b"").json_object(), {})
        for body in (b"{not json", b"[1, 2]", b"\xff\xfe"):
            with self.subTest(body=body), self.assertRaises(ApiError) as caught:
                self.request(body=body).json_object()
            self.assertEqual(caught.exception.status, 400)


class MultipartTest(unittest.TestCase):
    TYPE = "multipart/form-data; boundary=XyZ"

    def test_parts_with_files_and_fields(self):
        body = (b"--XyZ\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a b.dem\"\r\n"
                b"Content-Type: application/octet-stream\r\n\r\nPBDEMS2\x00\r\n--XyZ\x00\r\n"
                b"--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--XyZ--\r\n")
        parts = parse_multipart(body, self.TYPE)
        self.assertEqual([(p.name, p.filename) for p in parts], [("files", "a b.dem"), ("note", None)])
        self.assertEqual(parts[0].data, b"PBDEMS2\x00\r\n--XyZ\x00")   # a boundary look-alike inside data stays data
        self.assertEqual(parts[1].text, "hello")

    def test_malformed_bodies(self):
        cases = {
            "no boundary": (b"--XyZ--", "multipart/form-data"),
            "wrong type": (b"--XyZ--", "application/json"),
            "not starting with boundary": (b"junk--XyZ--", self.TYPE),
            "unclosed part": (b"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\ndata", self.TYPE),
            "part without name": (b"--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--", self.TYPE),
        }
        for reason, (body, content_type) in cases.items():
            with self.subTest(reason), self.assertRaises(ApiError) as caught:
                parse_multipart(body, content_type)
            self.assertEqual(caught.exception.status, 400)


if __name__ == "__main__":
    unittest.main()
