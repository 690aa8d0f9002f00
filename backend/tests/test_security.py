"""Who may drive the server, and what it takes from them: Host, Origin, CORS, bodies, paths."""

import json
import shutil
import socket
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend, SharedBackendTestCase  # noqa: E402


class OriginAndHostTest(SharedBackendTestCase, unittest.TestCase):
    def test_hosts(self):
        port = self.backend.port
        cases = [
            (f"127.0.0.1:{port}", 200), (f"localhost:{port}", 200), (f"LOCALHOST:{port}", 200),
            ("127.0.0.1", 403), (f"127.0.0.1:{port + 1}", 403), (f"evil.example:{port}", 403),
            (f"127.0.0.1.evil.example:{port}", 403), ("", 403),
        ]
        for host, status in cases:
            with self.subTest(host=host):
                self.assertEqual(self.backend.call("GET", "/api/config", host=host).status, status)

    def test_origins_and_cors(self):
        port = self.backend.port
        allowed = ["corvane://localhost", f"http://127.0.0.1:{port}", f"http://localhost:{port}"]
        # The development server is trusted only by a backend started for development.
        refused = ["http://evil.example", "null", "http://localhost:5174", "corvane://localhost.evil", "https://localhost:5173",
                   "http://localhost:5173", "http://127.0.0.1:5173"]
        for origin in allowed:
            with self.subTest(origin=origin):
                answer = self.backend.call("GET", "/api/config", headers={"Origin": origin})
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.headers["access-control-allow-origin"], origin)
                preflight = self.backend.call("OPTIONS", "/api/config", headers={
                    "Origin": origin, "Access-Control-Request-Method": "PUT",
                    "Access-Control-Request-Headers": "content-type, x-cs2-quorvis-locale"})
                self.assertEqual(preflight.status, 204)
                self.assertIn("PUT", preflight.headers["access-control-allow-methods"])
                self.assertIn("X-CS2-Quorvis-Locale", preflight.headers["access-control-allow-headers"])
        for origin in refused:
            with self.subTest(origin=origin):
                for method in ("GET", "OPTIONS"):
                    answer = self.backend.call(method, "/api/config", headers={"Origin": origin})
                    self.assertEqual(answer.status, 403)
                    self.assertNotIn("access-control-allow-origin", answer.headers)
        # A refused origin changes nothing.
        answer = self.backend.call("PUT", "/api/config", json_body={"locale": "en"}, headers={"Origin": "http://evil.example"})
        self.assertEqual(answer.status, 403)
        self.assertEqual(self.backend.call("GET", "/api/config").json()["locale"], "auto")

    def test_requests_from_other_sites(self):
        """What a foreign page can make a browser send: refused unless its Origin is trusted; a
        picture the interface shows by address loads without one."""
        port = self.backend.port
        shell = "corvane://localhost"
        cases = [
            # (method, path, fetch metadata and origin, status)
            ("GET", "/api/config/ffmpeg-check", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors",
                                                 "Sec-Fetch-Dest": "image"}, 403),
            ("GET", "/api/config", {"Sec-Fetch-Site": "same-site", "Sec-Fetch-Mode": "cors",
                                    "Origin": f"http://127.0.0.1:{port + 1}"}, 403),
            ("GET", "/api/demos/compact", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate"}, 403),
            ("POST", "/api/demos/scan", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors"}, 403),
            ("GET", "/api/demo/radar-map/de_nowhere", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "cors"}, 403),
            # The shell's page: its calls carry its Origin; its <img> loads carry none.
            ("GET", "/api/config", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "cors", "Origin": shell}, 200),
            ("GET", "/api/demo/radar-map/de_nowhere", {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors",
                                                       "Sec-Fetch-Dest": "image"}, 404),
            # The interface served by the backend itself, a typed address, a client that is no browser.
            ("GET", "/api/config", {"Sec-Fetch-Site": "same-origin", "Sec-Fetch-Mode": "cors"}, 200),
            ("GET", "/api/config", {"Sec-Fetch-Site": "none", "Sec-Fetch-Mode": "navigate"}, 200),
            ("GET", "/api/config", {}, 200),
        ]
        for method, path, headers, status in cases:
            with self.subTest(method=method, path=path, headers=headers):
                self.assertEqual(self.backend.call(method, path, headers=headers).status, status)

    def test_binds_loopback_only(self):
        self.assertEqual(self.backend.server.server_address[0], "127.0.0.1")
        addresses = {info[4][0] for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)}
        for address in addresses - {"127.0.0.1"}:
            with self.subTest(address=address), self.assertRaises(OSError):
                socket.create_connection((address, self.backend.port), timeout=1).close()

    def test_bodies(self):
        big = b"{" + b" " * (5 * 1024 * 1024) + b"}"
        answer = self.backend.call("PUT", "/api/config", body=big, headers={"Content-Type": "application/json"})
        self.assertEqual(answer.status, 413)
        self.assertIn("too large", answer.json()["detail"])
        cases = [(b"{bad json", 400, "Malformed JSON"), (b"[1,2]", 400, "JSON object"),
                 (b'{"demo_watch_scan_depth": "deep"}', 400, "demo_watch_scan_depth")]
        for body, status, reason in cases:
            with self.subTest(body=body):
                answer = self.backend.call("PUT", "/api/config", body=body, headers={"Content-Type": "application/json"})
                self.assertEqual(answer.status, status)
                self.assertIn(reason, answer.json()["detail"])

    def test_chunked_body_refused(self):
        with socket.create_connection(("127.0.0.1", self.backend.port), timeout=10) as conn:
            conn.sendall(f"PUT /api/config HTTP/1.1\r\nHost: 127.0.0.1:{self.backend.port}\r\n"
                         "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                         "2\r\n{}\r\n0\r\n\r\n".encode())
            self.assertIn(b" 411 ", conn.recv(4096).split(b"\r\n")[0] + b" ")

    def test_unknown_paths_and_methods(self):
        self.assertEqual(self.backend.call("GET", "/api/no-such-path").status, 404)
        self.assertEqual(self.backend.call("DELETE", "/api/config").status, 405)

    def test_paths_from_requests(self):
        with tempfile.TemporaryDirectory() as folder:
            text_file = Path(folder) / "notes.txt"
            text_file.write_text("x")
            fake_demo_dir = Path(folder) / "looks.dem"
            fake_demo_dir.mkdir()
            cases = [
                ("/api/demos/watch-path/inspect", {"path": str(text_file)}),
                ("/api/demos/watch-path/inspect", {"path": str(Path(folder) / "missing")}),
                ("/api/demos/watch-path/inspect", {"path": ""}),
                ("/api/demos/watch-path/inspect", {"path": "/tmp\x00/x"}),
            ]
            for path, body in cases:
                with self.subTest(body=body):
                    answer = self.backend.call("POST", path, json_body=body)
                    self.assertEqual(answer.status, 200)
                    self.assertFalse(answer.json()["valid"])
                    self.assertTrue(answer.json()["error"])
            for body in ({"path": str(text_file.parent / "absent.txt")}, {"path": ""}, {"path": 5}):
                with self.subTest(body=body):
                    self.assertIn(self.backend.call("POST", "/api/reveal-file-in-explorer", json_body=body).status, (400, 404))
            for body in ({"path": str(text_file)}, {"path": str(Path(folder) / "missing")}):
                with self.subTest(body=body):
                    self.assertEqual(self.backend.call("POST", "/api/open-folder", json_body=body).status, 400)

    def test_sql_stays_data(self):
        hostile = "x' OR 1=1; DROP TABLE demos; --"
        for query in (f"q={hostile}", f"map_name={hostile}", f"player_query={hostile}", "sort_key=id;DROP TABLE demos"):
            with self.subTest(query=query):
                answer = self.backend.call("GET", "/api/demos/compact?" + query.replace(" ", "%20").replace(";", "%3B"))
                self.assertIn(answer.status, (200, 400))
        self.assertEqual(self.backend.call("GET", "/api/demos/compact").json()["total"], 0)
        self.assertEqual(self.backend.call("GET", "/api/demos/compact?sort_key=bogus").status, 400)


class DevelopmentServerTest(unittest.TestCase):
    def test_trusted_only_when_started_for_development(self):
        for development, status in (("1", 200), ("", 403), ("yes", 403)):
            with self.subTest(development=development), InProcessBackend(VANTORA_DEVELOPMENT=development) as backend:
                for origin in ("http://localhost:5173", "http://127.0.0.1:5173"):
                    answer = backend.call("GET", "/api/config", headers={"Origin": origin})
                    self.assertEqual(answer.status, status)
                    self.assertEqual(answer.headers.get("access-control-allow-origin"), origin if status == 200 else None)


class NoProgramFromAGetTest(unittest.TestCase):
    def test_ffmpeg_runs_at_start_and_after_a_change_never_for_a_get(self):
        with tempfile.TemporaryDirectory() as folder:
            runs = Path(folder) / "runs.txt"
            fake = Path(folder) / "ffmpeg"
            fake.write_text(f'#!/bin/sh\necho run >> "{runs}"\necho "ffmpeg version 9.9-test"\n')
            fake.chmod(0o755)
            probe = Path(folder) / "ffprobe"   # the check also asks ffprobe beside it for its version
            probe.write_text('#!/bin/sh\necho "ffprobe version 9.9-test"\n')
            probe.chmod(0o755)
            config = Path(folder) / "config.json"
            config.write_text(json.dumps({"ffmpeg_path": str(fake)}))
            with InProcessBackend(CS2_QUORVIS_CONFIG=str(config)) as backend:
                first = backend.call("GET", "/api/config/ffmpeg-check").json()   # waits for the start's check
                self.assertEqual((first["ok"], first["version"]), (True, "9.9-test"))
                for _ in range(3):
                    backend.call("GET", "/api/config/ffmpeg-check")
                    backend.call("GET", "/api/config/quick-check")
                self.assertEqual(runs.read_text().splitlines(), ["run"])
                other = Path(folder) / "ffmpeg2"
                shutil.copyfile(fake, other)
                other.chmod(0o755)
                backend.call("PUT", "/api/config", json_body={"ffmpeg_path": str(other)})
                self.assertEqual(backend.call("GET", "/api/config/ffmpeg-check").json()["path"], str(other))
                self.assertEqual(runs.read_text().splitlines(), ["run", "run"])


class LargeBodyTest(unittest.TestCase):
    def test_a_large_upload_waits_in_the_data_folder_and_goes_after_the_request(self):
        from server.http import max_body, spool_folder
        with InProcessBackend() as backend:
            seen = {}

            @max_body(16 << 20)
            def upload(request):
                parts = request.parts()
                seen["spooled"] = sorted(p.name for p in spool_folder(backend.data_dir).iterdir())
                target = Path(backend.data_dir) / "saved.bin"
                parts[0].save(target)
                return {"names": [p.name for p in parts], "sizes": [p.size for p in parts], "note": parts[1].text}

            backend.server.router.add_route("POST", "/api/test/upload", upload)
            payload = bytes(range(256)) * (48 * 1024)   # 12 MiB, every byte value
            body = (b"--b0undary\r\nContent-Disposition: form-data; name=\"files\"; filename=\"big.dem\"\r\n\r\n"
                    + payload + b"\r\n--b0undary\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--b0undary--\r\n")
            answer = backend.call("POST", "/api/test/upload", body=body,
                                  headers={"Content-Type": "multipart/form-data; boundary=b0undary"})
            self.assertEqual(answer.json(), {"names": ["files", "note"], "sizes": [len(payload), 2], "note": "hi"})
            self.assertEqual(len(seen["spooled"]), 1)
            self.assertEqual((Path(backend.data_dir) / "saved.bin").read_bytes(), payload)
            self.assertEqual(list(spool_folder(backend.data_dir).iterdir()), [])
            # Over the path's own limit: refused before the handler runs.
            big = backend.call("POST", "/api/test/upload", body=b"x" * (20 << 20),
                               headers={"Content-Type": "multipart/form-data; boundary=b0undary"})
            self.assertEqual(big.status, 413)


class StaticFilesTest(unittest.TestCase):
    def test_serves_the_interface_and_nothing_outside_it(self):
        with tempfile.TemporaryDirectory() as root:
            dist = Path(root) / "dist"
            (dist / "assets").mkdir(parents=True)
            (dist / "index.html").write_text("<html>app</html>")
            (dist / "assets" / "app.js").write_text("console.log(1)")
            (Path(root) / "secret.txt").write_text("outside")
            with InProcessBackend(VANTORA_WEB_DIST=str(dist)) as backend:
                cases = [
                    ("/", 200, b"<html>app</html>", "text/html"),
                    ("/library?x=1", 200, b"<html>app</html>", "text/html"),
                    ("/assets/app.js", 200, b"console.log(1)", "text/javascript"),
                    ("/assets/missing.js", 404, None, None),
                    ("/../secret.txt", 403, None, None),
                    ("/%2e%2e/secret.txt", 403, None, None),
                    ("/assets/%2e%2e/%2e%2e/secret.txt", 403, None, None),
                ]
                for path, status, body, content_type in cases:
                    with self.subTest(path=path):
                        answer = backend.call("GET", path)
                        self.assertEqual(answer.status, status)
                        if body is not None:
                            self.assertEqual(answer.body, body)
                            self.assertTrue(answer.headers["content-type"].startswith(content_type))
                self.assertEqual(backend.call("GET", "/api/unknown").status, 404)   # /api never falls back


if __name__ == "__main__":
    unittest.main()
