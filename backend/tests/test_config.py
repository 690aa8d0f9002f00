"""The configuration file: merges, atomic writes, masked secrets."""

import json
import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend  # noqa: E402


class ConfigTest(unittest.TestCase):
    def setUp(self):
        self.backend = InProcessBackend().__enter__()
        self.file = Path(self.backend.env["CS2_QUORVIS_CONFIG"])

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def stored(self):
        return json.loads(self.file.read_text(encoding="utf-8"))

    def test_secret_mask_round_trip(self):
        secret = "obs-websocket-9f8e7d6c"
        answer = self.backend.call("PUT", "/api/config", json_body={
            "obs": {"password": secret, "port": 4460}, "steam_api_key": "ABCDEF0123456789ABCDEF", "llm": {"api_key": "short"}})
        self.assertEqual(answer.status, 200)
        masked = self.backend.call("GET", "/api/config").json()
        self.assertEqual(masked["obs"]["password"], "****7d6c")
        self.assertNotIn(secret, json.dumps(masked))
        self.assertNotIn("ABCDEF0123456789ABCDEF", json.dumps(masked))
        self.assertEqual(masked["llm"]["api_key"], "****")
        self.assertEqual(masked["obs"]["port"], 4460)
        self.assertEqual(masked["obs"]["host"], "localhost")     # a partial object merges
        # The settings page sends the whole form back, masks included: the secrets stay.
        masked["locale"] = "en"
        self.backend.call("PUT", "/api/config", json_body=masked)
        stored = self.stored()
        self.assertEqual(stored["obs"]["password"], secret)
        self.assertEqual(stored["steam_api_key"], "ABCDEF0123456789ABCDEF")
        self.assertEqual(stored["llm"]["api_key"], "short")
        self.assertEqual(stored["locale"], "en")
        # A new value replaces it; an empty one clears it.
        self.backend.call("PUT", "/api/config", json_body={"obs": {"password": "new-secret"}, "steam_api_key": ""})
        self.assertEqual(self.stored()["obs"]["password"], "new-secret")
        self.assertEqual(self.stored()["steam_api_key"], "")
        self.assertEqual(self.backend.call("GET", "/api/config").json()["steam_api_key"], "")

    def test_written_atomically_and_private(self):
        for i in range(5):
            self.backend.call("PUT", "/api/config", json_body={"demo_watch_scan_depth": i})
        self.assertEqual(self.stored()["demo_watch_scan_depth"], 4)
        self.assertEqual([p.name for p in self.file.parent.iterdir() if p.name.startswith(self.file.name)], [self.file.name])
        self.assertEqual(stat.S_IMODE(os.stat(self.file).st_mode), 0o600)

    def test_data_database_and_logs_are_the_users_alone(self):
        from server.main import setup_logging
        import logging
        with tempfile.TemporaryDirectory() as root:
            data, logs = Path(root) / "data", Path(root) / "logs"
            for folder in (data, logs):   # as an earlier version left them
                folder.mkdir(mode=0o755)
            os.chmod(data, 0o755)
            os.chmod(logs, 0o755)
            with InProcessBackend(data, CS2_QUORVIS_LOG_DIR=str(logs)) as backend:
                handlers = list(logging.getLogger().handlers)
                setup_logging(logs, backend.context.config)
                logging.getLogger("vantora.test").warning("written")
                for handler in logging.getLogger().handlers[len(handlers):]:
                    handler.close()
                    logging.getLogger().removeHandler(handler)
                backend.call("PATCH", "/api/demos/1/remark", json_body={"remark": "x"})   # writes the database
                modes = {p.name: stat.S_IMODE(p.stat().st_mode) for p in (data, logs, *data.iterdir(), *logs.iterdir())
                         if p.is_file() or p in (data, logs)}
            self.assertEqual(modes.pop("data"), 0o700)
            self.assertEqual(modes.pop("logs"), 0o700)
            self.assertIn("vantora-library.sqlite3", modes)
            self.assertIn("backend.log", modes)
            self.assertEqual({name: mode for name, mode in modes.items() if mode != 0o600}, {})

    def test_refused_updates_change_nothing(self):
        self.backend.call("PUT", "/api/config", json_body={"demo_watch_paths": ["/a", "/a", " ", "/b"]})
        self.assertEqual(self.stored()["demo_watch_paths"], ["/a", "/b"])
        for body in ({"demo_watch_scan_depth": 33}, {"demo_watch_scan_depth": True}, {"demo_watch_paths": "/a"},
                     {"obs": {"password": 5}}, {"expected_parse_players": [1]}, {"obs": {"port": 0}},
                     {"webhook": {"timeout_sec": -1}}, {"match_count": "20"}, {"github_token": 7}):
            with self.subTest(body=body):
                answer = self.backend.call("PUT", "/api/config", json_body=body)
                self.assertEqual(answer.status, 400)
                self.assertIsInstance(answer.json()["detail"], str)
        self.assertEqual(self.stored()["demo_watch_paths"], ["/a", "/b"])

    def test_damaged_file_is_kept_aside(self):
        from configuration import ConfigStore
        for text in ("{ broken", '{"obs": {"port": NaN}}', "[1, 2]"):
            with self.subTest(text=text):
                self.file.write_text(text, encoding="utf-8")
                store = ConfigStore(self.file)
                self.assertEqual(store.get("locale"), "auto")
                kept = sorted(p for p in self.file.parent.iterdir() if p.name.startswith(self.file.name + ".damaged-"))
                self.assertEqual(kept[-1].read_text(), text)
                kept[-1].unlink()

    def test_every_secret_like_field_is_masked_in_answers_and_logs(self):
        secrets = {
            ("webhook", "url"): "https://hooks.example/T000/B000/XXXXXXXXXXXXXXXX",
            ("webhook_url",): "https://other.example/hook/abcdefabcdef",
            ("match_history", "faceit_token"): "faceit-token-0123456789",
            ("llm", "api_key"): "sk-live-0123456789abcdef",
            ("obs", "password"): "obs-websocket-9f8e7d6c",
            ("accounts",): [{"name": "main", "refresh_token": "rt-0123456789abcdef"}],
        }
        update: dict = {}
        for path, value in secrets.items():
            node = update
            for key in path[:-1]:
                node = node.setdefault(key, {})
            node[path[-1]] = value
        update["webhook"]["timeout_sec"] = 8
        self.assertEqual(self.backend.call("PUT", "/api/config", json_body=update).status, 200)
        answer = self.backend.call("GET", "/api/config").json()
        text = json.dumps(answer)
        for value in ("https://hooks.example/T000/B000/XXXXXXXXXXXXXXXX", "https://other.example/hook/abcdefabcdef",
                      "faceit-token-0123456789", "sk-live-0123456789abcdef", "obs-websocket-9f8e7d6c", "rt-0123456789abcdef"):
            self.assertNotIn(value, text)
        self.assertTrue(answer["webhook"]["url"].startswith("****"))
        self.assertEqual(answer["webhook"]["timeout_sec"], 8)
        self.assertTrue(answer["accounts"][0]["refresh_token"].startswith("****"))
        self.assertEqual(answer["accounts"][0]["name"], "main")
        # Sent back masked, every one stays as stored.
        self.backend.call("PUT", "/api/config", json_body=answer)
        stored = self.stored()
        self.assertEqual(stored["webhook"]["url"], secrets[("webhook", "url")])
        self.assertEqual(stored["match_history"]["faceit_token"], secrets[("match_history", "faceit_token")])
        self.assertEqual(stored["accounts"][0]["refresh_token"], "rt-0123456789abcdef")
        # A log line that happens to hold a secret shows its mask.
        import logging
        log_file = Path(self.backend.env["CS2_QUORVIS_LOG_DIR"]) / "backend.log"
        from server.main import setup_logging
        root = logging.getLogger()
        before = list(root.handlers)
        setup_logging(log_file.parent, self.backend.context.config)
        try:
            logging.getLogger("vantora.test").warning("posting to %s failed", secrets[("webhook", "url")])
        finally:
            for handler in root.handlers[len(before):]:
                handler.close()
                root.removeHandler(handler)
        logged = log_file.read_text()
        self.assertIn("posting to ****XXXX failed", logged)
        self.assertNotIn(secrets[("webhook", "url")], logged)

    def test_checks(self):
        quick = self.backend.call("GET", "/api/config/quick-check").json()
        for key in ("obs_configured", "cs2_path_ok", "ffmpeg_ok", "ai_key_ok"):
            self.assertIsInstance(quick[key], bool)
        # What no setting can provide here is named, in words; FFmpeg the user can install.
        self.assertEqual(sorted(quick["unavailable"]), ["ai_key_ok", "cs2_path_ok", "obs_configured"])
        self.assertTrue(all(isinstance(v, str) and v for v in quick["unavailable"].values()))
        ffmpeg = self.backend.call("GET", "/api/config/ffmpeg-check").json()
        import shutil
        self.assertEqual(ffmpeg["ok"], shutil.which("ffmpeg") is not None)
        self.assertEqual(quick["ffmpeg_ok"], ffmpeg["ok"])
        if not ffmpeg["ok"]:   # the interface's gate reason, and a text that says why
            self.assertIn(ffmpeg["reason"], ("not_configured", "path_not_found", "ffprobe_missing", "version_mismatch",
                                             "incompatible", "not_runnable"))
            self.assertIn("ffmpeg", ffmpeg["message"].lower())

    def test_open_dir_runs_the_opener_with_an_argument_vector(self):
        record = Path(self.backend.data_dir) / "opened.txt"
        opener = Path(self.backend.data_dir) / "opener.sh"
        opener.write_text(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{record}"; done\n')
        opener.chmod(0o755)
        os.environ["VANTORA_OPENER"] = str(opener)
        try:
            odd = Path(self.backend.data_dir) / "a folder; $(touch pwned) `x`"
            odd.mkdir()
            self.assertEqual(self.backend.call("POST", "/api/open-folder", json_body={"path": str(odd)}).status, 200)
            self.assertEqual(self.backend.call("POST", "/api/config/open-logs").status, 200)
            import time
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and len(record.read_text().splitlines() if record.exists() else []) < 2:
                time.sleep(0.05)
            self.assertEqual(record.read_text().splitlines(), [str(odd), self.backend.env["CS2_QUORVIS_LOG_DIR"]])
            self.assertFalse((Path.cwd() / "pwned").exists())
            os.environ["VANTORA_OPENER"] = str(Path(self.backend.data_dir) / "no-such-opener")
            answer = self.backend.call("POST", "/api/config/open-dir")
            self.assertEqual(answer.status, 503)
            self.assertEqual(answer.json()["detail"]["code"], "CONFIG_OPEN_DIR_FAIL")
        finally:
            os.environ.pop("VANTORA_OPENER", None)


if __name__ == "__main__":
    unittest.main()
