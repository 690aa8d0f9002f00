"""What this backend does not offer answers clearly: the interface's code or a detail text."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import SharedBackendTestCase  # noqa: E402

LOCALE = "X-CS2-Quorvis-Locale"
ENGLISH = {LOCALE: "en"}


class RefusalTest(SharedBackendTestCase, unittest.TestCase):
    def test_coded_refusals(self):
        cases = [
            ("POST", "/api/recording/queue", {"requests": [{"request_id": "r1"}]}, "RECORDING_CS2_PATH_MISSING"),
            ("POST", "/api/recording/plan", {"rounds": []}, "RECORDING_CS2_PATH_MISSING"),
            ("POST", "/api/demos/3/play", {}, "DEMO_PLAYBACK_CS2_PATH_MISSING"),
            ("POST", "/api/demo/play", {"path": "/x.dem"}, "DEMO_PLAYBACK_CS2_PATH_MISSING"),
            ("POST", "/api/obs/config-check", {}, "RECORDING_OBS_CONNECT_FAIL"),
            ("POST", "/api/config-backup/restore", {}, "CONFIG_NO_MANIFEST"),
            ("POST", "/api/montage/export", {"recorded_clip_ids": [1]}, "MONTAGE_EXPORT_FAILED"),
        ]
        for method, path, body, code in cases:
            with self.subTest(path=path):
                answer = self.backend.call(method, path, json_body=body)
                self.assertEqual(answer.status, 503)
                self.assertIs(answer.json()["unavailable"], True)  # permanent here, not a passing failure
                detail = answer.json()["detail"]
                self.assertEqual(detail["code"], code)
                self.assertIsInstance(detail["params"], dict)
                self.assertTrue(detail["message"])
        # The OBS code's text has an {err} placeholder: the params fill it.
        self.assertTrue(self.backend.call("POST", "/api/obs/config-check").json()["detail"]["params"]["err"])

    def test_text_refusals(self):
        for method, path in [("POST", "/api/demo/review-clips"), ("GET", "/api/match-history/matches"),
                             ("POST", "/api/match-history/download"), ("POST", "/api/config/test-webhook"),
                             ("POST", "/api/demo-cache/clear"), ("POST", "/api/experimental/pov/restore")]:
            with self.subTest(path=path):
                answer = self.backend.call(method, path, json_body={}, headers=ENGLISH)
                self.assertEqual(answer.status, 503)
                self.assertIs(answer.json()["unavailable"], True)
                self.assertIsInstance(answer.json()["detail"], str)
                self.assertIn("not available", answer.json()["detail"])

    def test_refusals_in_the_requests_language(self):
        # The interface sends its language setting; "auto" follows the browser's language.
        chinese = [{LOCALE: "zh"}, {LOCALE: "auto", "Accept-Language": "zh-CN,zh;q=0.9"}, {}]
        english = [ENGLISH, {LOCALE: "auto", "Accept-Language": "en-US,en;q=0.9"}]

        def texts(headers):
            said = [self.backend.call("POST", "/api/config/test-webhook", json_body={}, headers=headers).json()["detail"]]
            coded = self.backend.call("POST", "/api/obs/config-check", json_body={}, headers=headers).json()["detail"]
            said += [coded["message"], coded["params"]["err"]]
            said += self.backend.call("GET", "/api/config/quick-check", headers=headers).json()["unavailable"].values()
            said.append(self.backend.call("GET", "/api/demo/playback/preflight", headers=headers).json()["unavailable"])
            said.append(self.backend.call("GET", "/api/config-backup/status", headers=headers).json()["unavailable"])
            return said

        for headers in chinese:
            with self.subTest(headers=headers):
                for text in texts(headers):
                    self.assertRegex(text, "[\u4e00-\u9fff]")
                    self.assertNotIn("not available", text)
        for headers in english:
            with self.subTest(headers=headers):
                for text in texts(headers):
                    self.assertRegex(text, "^[ -~]+$")
        # The OBS code's text ends the sentence its {err} begins.
        err = self.backend.call("POST", "/api/obs/config-check", headers={LOCALE: "zh"}).json()["detail"]["params"]["err"]
        self.assertFalse(err.endswith("。"))

    def test_status_reads_answer_their_idle_state_with_the_reason(self):
        # Read on every visit of the settings page: an answer, not a failure.
        cache = self.backend.call("GET", "/api/demo-cache", headers=ENGLISH)
        self.assertEqual(cache.status, 200)
        self.assertEqual({k: v for k, v in cache.json().items() if k != "unavailable"},
                         {"path": "", "default_path": "", "custom": False, "file_count": 0, "baseline_count": 0,
                          "total_bytes": 0, "demo_cached": 0, "demo_total": 0})
        self.assertEqual(cache.json()["unavailable"], "The demo cache is not available in this backend.")
        # No FFmpeg is downloaded here: not needed while the system's FFmpeg works, else it is installed.
        ffmpeg_ok = self.backend.call("GET", "/api/config/ffmpeg-check").json()["ok"]
        state = self.backend.call("GET", "/api/config/ffmpeg-download", headers=ENGLISH)
        self.assertEqual(state.status, 200)
        self.assertEqual(state.json()["phase"], "idle")
        self.assertIn("No download is needed" if ffmpeg_ok else "install Debian's ffmpeg", state.json()["unavailable"])
        start = self.backend.call("POST", "/api/config/ffmpeg-download", headers=ENGLISH)
        self.assertEqual((start.status, start.json()), (503, {"detail": state.json()["unavailable"], "unavailable": True}))

    def test_idle_states_and_empty_lists(self):
        cases = [
            ("GET", "/api/steam/player-avatars?steam_ids=76561198000000001", {"avatars": {}, "enabled": False}),
            ("GET", "/api/montage/exports?limit=15&offset=0", {"items": [], "total": 0}),
            ("GET", "/api/snipline/exports", {"items": [], "total": 0}),
            ("GET", "/api/snipline/assets", {"items": [], "total": 0}),
            ("GET", "/api/game-resources/skyboxes", {"items": []}),
            ("GET", "/api/config-backup/status", {"restore_required": False, "backup_dir": "",
                                                  "unavailable": "This backend runs without Counter-Strike 2: recording, "
                                                                 "in-game playback and POV are not available."}),
            ("POST", "/api/cs-data-radar/candidates", {"candidates": []}),
        ]
        for method, path, expected in cases:
            with self.subTest(path=path):
                answer = self.backend.call(method, path, json_body={} if method == "POST" else None, headers=ENGLISH)
                self.assertEqual((answer.status, answer.json()), (200, expected))
        preflight = self.backend.call("GET", "/api/demo/playback/preflight", headers=ENGLISH).json()
        self.assertFalse(preflight["cs2_path_configured"])
        self.assertIn("without Counter-Strike 2", preflight["unavailable"])

    def test_an_area_route_is_never_replaced_by_a_refusal(self):
        from refusals.routes import REFUSALS
        answered = {(r.method, r.pattern): r.handler for r in self.backend.server.router.routes()}
        self.assertTrue(all((m, p) in answered for m, p, _ in REFUSALS))
        from storage import routes as storage_routes
        self.assertIs(answered[("GET", "/api/recorded-clips")], storage_routes.list_recorded_clips)


if __name__ == "__main__":
    unittest.main()
