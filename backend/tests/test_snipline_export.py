"""Exports of the clip editor on the real backend: what the written MP4 shows and sounds like
(clips, cross-fade, text, music and its envelope, speed, reverse, ramp, freeze), what is refused
before anything starts, cancelling, queueing, hostile names, and stops that interrupt a run."""

import json
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import media  # noqa: E402
from support.harness import BackendProcess, InProcessBackend, SharedBackendTestCase  # noqa: E402

W, H, FPS = 320, 240, 30
RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def clip(ident, path, start, trim_in, trim_out, **extra):
    return {"id": ident, "source_type": "file", "file_path": str(path), "timeline_start": start, "trim_in": trim_in,
            "trim_out": trim_out, "meta": {"duration_sec": trim_out, **extra.pop("meta", {})}, **extra}


def project(video_clips, audio_clips=(), overlays=(), transitions=(), output=None, audio=None):
    return {"schema_version": 3, "output": {"width": W, "height": H, "fps": FPS, **(output or {})},
            "tracks": [{"id": "v1", "type": "video", "clips": list(video_clips)},
                       {"id": "a1", "type": "audio", "clips": list(audio_clips)}],
            "overlays": list(overlays), "transitions": list(transitions), "audio": audio or {"master_volume": 1}}


def wait_for(backend, export_id, statuses=("done", "error", "cancelled", "interrupted"), timeout=120):
    deadline = time.monotonic() + timeout
    while True:
        job = backend.call("GET", f"/api/snipline/exports/{export_id}").json()
        if job["status"] in statuses or time.monotonic() > deadline:
            return job
        time.sleep(0.1)


def pid_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:
        return not Path(f"/proc/{pid}/stat").read_text().split(") ", 1)[1].startswith("Z")
    except OSError:
        return False


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class ExportTest(SharedBackendTestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tmp = tempfile.TemporaryDirectory(prefix="snipline-export-")
        d = cls.dir = Path(cls.tmp.name)
        cls.red = media.colour_clip(d / "red.mp4", "red", 2.5, tone=440)
        cls.blue = media.colour_clip(d / "blue.mp4", "blue", 2.5, tone=880)
        cls.run4 = media.colour_run(d / "run.mp4", ["red", "lime", "blue", "white"])
        cls.music = d / "music.wav"
        media.ffmpeg("-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*1000*t)':s=48000:d=6", str(cls.music))
        cls.silence = d / "silence.wav"
        media.ffmpeg("-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "3", str(cls.silence))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.tmp.cleanup()

    def export(self, body, name, project_id=None, expect="done"):
        out = self.dir / "out" / name
        answer = self.backend.call("POST", "/api/snipline/export/start",
                                   json_body={"project_id": project_id, "body": body, "output_path": str(out)})
        self.assertEqual(answer.status, 200, answer)
        job = wait_for(self.backend, answer.json()["export_id"])
        self.assertEqual(job["status"], expect, job)
        return Path(job["output_path"]), job

    def test_two_clips_with_a_cross_fade_a_text_and_music(self):
        text = {"id": "t1", "type": "text", "timeline_start": 0.5, "duration": 1.5,
                "text": {"content": "GG: 100%", "font_size": 28, "fill_color": "#00ff00", "align": "center"},
                "transform": {"x": 0.25, "y": 0.25, "width": 0.4, "height": 0.25}, "meta": {"overlay_track_id": "ot1"}}
        fade = {"id": "x1", "type": "fade", "duration_sec": 1.0, "from": {"kind": "clip", "track_id": "v1", "id": "a"},
                "to": {"kind": "clip", "track_id": "v1", "id": "b"}}
        body = project([clip("a", self.red, 0, 0, 2.5), clip("b", self.blue, 2.5, 0, 2.5)],
                       audio_clips=[clip("s", self.silence, 3.2, 0, 1.6)], overlays=[text], transitions=[fade],
                       audio={"master_volume": 1, "bgm": {"path": str(self.music), "asset_id": 1, "volume": 1, "start_sec": 0,
                                                          "fade_in_sec": 1, "ducking_enabled": True, "ducking_volume": 0.25}})
        out, job = self.export(body, "two clips.mp4")
        self.assertEqual((job["progress"], job["processed_frames"], job["total_frames"]), (1.0, 150, 150))
        facts = media.probe(out)
        video = next(s for s in facts["streams"] if s["codec_type"] == "video")
        self.assertEqual((video["codec_name"], video["width"], video["height"], video["r_frame_rate"]), ("h264", W, H, "30/1"))
        self.assertAlmostEqual(float(facts["format"]["duration"]), 5.0, delta=0.05)
        self.assertTrue(any(s["codec_type"] == "audio" and s["codec_name"] == "aac" for s in facts["streams"]))
        self.assertTrue(media.near(media.pixel(out, 1.0, 280, 200), RED))
        self.assertTrue(media.near(media.pixel(out, 4.0, 280, 200), BLUE))
        self.assertTrue(media.near(media.pixel(out, 2.5, 280, 200), (128, 0, 128)), media.pixel(out, 2.5, 280, 200))
        # The text's pixels lie in its box: centred at (80, 60), 128 × 60.
        width, height, rgb = media.frame(out, 1.0)
        green = [(i % width, i // width) for i in range(width * height)
                 if rgb[3 * i + 1] > 200 and rgb[3 * i] < 90 and rgb[3 * i + 2] < 90]
        self.assertGreater(len(green), 100)
        xs, ys = [x for x, _ in green], [y for _, y in green]
        self.assertTrue(16 <= min(xs) and max(xs) < 144 and 30 <= min(ys) and max(ys) < 90, (min(xs), max(xs), min(ys), max(ys)))
        self.assertLess(abs((min(xs) + max(xs)) / 2 - 80), 6, "centred in its box")
        full = 0.5 / 2 ** 0.5
        self.assertLess(media.level(out, 0.0, 0.1), 0.15 * full, "the music fades in")
        self.assertAlmostEqual(media.level(out, 1.2, 0.6), full, delta=0.03)
        self.assertAlmostEqual(media.level(out, 3.5, 1.0), 0.25 * full, delta=0.02, msg="ducked under the other item")
        self.assertAlmostEqual(media.level(out, 4.85, 0.1), full, delta=0.04)

    def test_speed_reverse_ramp_and_freeze_change_time_as_the_timeline_says(self):
        cases = [
            ("speed 2", {"speed": 2}, 2.0, [(0.25, RED), (0.75, GREEN), (1.25, BLUE), (1.75, WHITE)]),
            ("reverse", {"reverse": True}, 4.0, [(0.5, WHITE), (1.5, BLUE), (2.5, GREEN), (3.5, RED)]),
            ("reverse at speed 2", {"reverse": True, "speed": 2}, 2.0, [(0.25, WHITE), (1.75, RED)]),
            ("ramp", {"speed_keyframes": [{"source_sec": 0, "speed": 1}, {"source_sec": 2, "speed": 2}]}, 3.0,
             [(0.5, RED), (1.5, GREEN), (2.25, BLUE), (2.75, WHITE)]),
            ("freeze", {"speed": 2, "freeze_frame_sec": 1}, 3.0, [(1.75, WHITE), (2.6, WHITE)]),
        ]
        for name, change, duration, frames in cases:
            with self.subTest(case=name):
                out, _ = self.export(project([clip("c", self.run4, 0, 0, 4, **change)]), f"{name}.mp4")
                self.assertAlmostEqual(float(media.probe(out)["format"]["duration"]), duration, delta=0.05)
                for t, colour in frames:
                    self.assertTrue(media.near(media.pixel(out, t, 80, 60), colour), (t, media.pixel(out, t, 80, 60)))

    def test_a_hostile_file_name_and_text_render_as_written(self):
        odd = self.dir / "it's: 100% \"odd\"\nname [v1];x.mp4"
        odd.write_bytes(self.red.read_bytes())
        text = {"id": "t", "type": "text", "timeline_start": 0, "duration": 2,
                "text": {"content": "it's: 100% %{n} \\ done", "font_size": 20, "fill_color": "#ffffff"},
                "transform": {"x": 0.5, "y": 0.5, "width": 0.9, "height": 0.3}}
        out, _ = self.export(project([clip("c", odd, 0, 0, 2)], overlays=[text]), "out: 'x' 50% [a];b.mp4")
        self.assertEqual(out.name, "out: 'x' 50% [a];b.mp4")
        self.assertTrue(media.near(media.pixel(out, 1.0, 10, 10), RED))
        width, height, rgb = media.frame(out, 1.0)
        white = sum(1 for i in range(width * height) if min(rgb[3 * i:3 * i + 3]) > 220)
        self.assertGreater(white, 200, "the text is drawn")
        self.assertTrue(odd.exists() and odd.read_bytes() == self.red.read_bytes(), "the source is untouched")

    def test_bodies_it_cannot_honour_are_refused_before_anything_starts(self):
        damaged = media.damaged(self.dir / "broken.mp4", self.red)
        webp = self.dir / "moving.webp"
        media.ffmpeg("-f", "lavfi", "-i", "testsrc2=s=32x32:r=5:d=0.6", "-c:v", "libwebp_anim", "-loop", "0", str(webp))
        good = [clip("c", self.red, 0, 0, 2)]
        cases = [
            ("odd width", project(good, output={"width": 321}), "x.mp4", "SNIPLINE_EXPORT_RESOLUTION_INVALID"),
            ("old schema", {**project(good), "schema_version": 2}, "x.mp4", "SNIPLINE_PROJECT_VERSION_UNSUPPORTED"),
            ("retired field", project([{**good[0], "canvas_fit": None}]), "x.mp4", "SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED"),
            ("frame blending", project(good, output={"tweenforge_enabled": True}), "x.mp4", "MONTAGE_TWEENFORGE_REQUIRED"),
            ("missing source", project([clip("c", self.dir / "gone.mp4", 0, 0, 2)]), "x.mp4", "MONTAGE_CLIP_FILE_MISSING"),
            ("source out of reach", project([clip("c", self.dir / ("b" * 300) / "red.mp4", 0, 0, 2)]), "x.mp4",
             "MONTAGE_SOURCE_NOT_READABLE"),
            ("damaged source", project([clip("c", damaged, 0, 0, 2)]), "x.mp4", "MONTAGE_FFPROBE_FAILED"),
            ("animated webp", project(good, overlays=[{"id": "w", "type": "sticker", "timeline_start": 0, "duration": 1,
                                                       "asset_path": str(webp)}]), "x.mp4", "SNIPLINE_EXPORT_UNSUPPORTED"),
            ("crop outside", project([{**good[0], "crop": {"x": 0.9, "y": 0, "width": 0.5, "height": 1}}]), "x.mp4", "SNIPLINE_PROJECT_INVALID"),
            ("custom range too short", project(good, output={"range_mode": "custom", "range_start_sec": 1, "range_end_sec": 1.02}),
             "x.mp4", "SNIPLINE_EXPORT_RANGE_INVALID"),
            ("nothing", project([]), "x.mp4", "MONTAGE_NO_CLIPS"),
            ("not mp4", project(good), "x.mov", "MONTAGE_OUTPUT_NOT_MP4"),
            ("relative", project(good), None, "MONTAGE_OUTPUT_PATH_NOT_ABSOLUTE"),
        ]
        before = self.backend.call("GET", "/api/snipline/exports?limit=500").json()["total"]
        for name, body, target, code in cases:
            with self.subTest(case=name):
                path = "exports/x.mp4" if target is None else (target if target.startswith("/") else str(self.dir / "refused" / target))
                answer = self.backend.call("POST", "/api/snipline/export/start",
                                           json_body={"project_id": None, "body": body, "output_path": path})
                self.assertIn(answer.status, (400, 422), answer)
                self.assertEqual(answer.json()["detail"]["code"], code, answer.json())
                self.assertTrue(answer.json()["detail"]["message"])
        over_input = self.dir / "source.mp4"
        over_input.write_bytes(self.red.read_bytes())
        answer = self.backend.call("POST", "/api/snipline/export/start", json_body={
            "project_id": None, "body": project([clip("c", over_input, 0, 0, 2)]), "output_path": str(over_input)})
        self.assertEqual(answer.json()["detail"]["code"], "MONTAGE_OUTPUT_PATH_INVALID")
        self.assertEqual(self.backend.call("GET", "/api/snipline/exports?limit=500").json()["total"], before, "no job was made")
        self.assertEqual(over_input.read_bytes(), self.red.read_bytes())

    def test_an_output_stream_that_falls_short_of_the_plan_fails_the_job_with_its_code(self):
        cut = media.cut_short(self.dir / "cut short.mp4", seconds=30, cut_at=8)
        body = project([clip("c", cut, 0, 0, 12, meta={"duration_sec": 30})])   # placed before the file broke off
        out, job = self.export(body, "short.mp4", expect="error")
        self.assertEqual(job["error"], "SNIPLINE_EXPORT_STREAM_LENGTH_MISMATCH")
        self.assertFalse(out.exists())
        self.assertEqual([p.name for p in out.parent.iterdir() if "short" in p.name], [], "no partial file is left")

    def test_an_existing_file_is_kept_and_the_next_free_name_taken(self):
        taken = self.dir / "out" / "taken.mp4"
        taken.parent.mkdir(exist_ok=True)
        taken.write_bytes(b"mine")
        out, _ = self.export(project([clip("c", self.red, 0, 0, 1)]), "taken.mp4")
        self.assertEqual(out.name, "taken (1).mp4")
        self.assertEqual(taken.read_bytes(), b"mine")

    def test_an_encoder_that_does_not_work_here_falls_back_to_the_one_auto_takes(self):
        probe = self.backend.call("POST", "/api/config/detect-encoder").json()
        broken = next((h["codec"] for h in probe["hw"] if not h["probe_ok"]), None)
        if broken is None:
            self.skipTest("every hardware encoder of this FFmpeg works here")
        out, job = self.export(project([clip("c", self.red, 0, 0, 1)], output={"encoder": broken}), "fallback.mp4")
        self.assertEqual(job["encoder"], probe["selected"])
        video = next(s for s in media.probe(out)["streams"] if s["codec_type"] == "video")
        self.assertEqual(video["codec_name"], "h264")

    def test_every_field_renders(self):
        picture = media.picture(self.dir / "pic.png", "yellow", "64x32")
        gif = media.animated_gif(self.dir / "anim.gif")
        body = project(
            [clip("a", self.red, 0, 0.5, 2.5, speed=2, reverse=True, freeze_frame_sec=0.5,
                  color={"brightness": 10, "contrast": 5, "saturation": -20, "filter_preset": "warm"}),
             clip("b", self.blue, 1.5, 0, 2.5, transform={"x": 0.5, "y": 0.5, "width": 0.8, "height": 0.8, "rotation": 10, "opacity": 0.9},
                  crop={"x": 0.1, "y": 0.1, "width": 0.8, "height": 0.8}, flip_horizontal=True, content_fit="blur"),
             clip("c", self.run4, 4, 0, 4, keyframes=[
                 {"time_sec": 0, "transform": {"x": 0.3, "y": 0.5, "width": 0.5, "height": 0.5, "scale": 1, "rotation": 0, "opacity": 1}},
                 {"time_sec": 3, "transform": {"x": 0.7, "y": 0.5, "width": 0.5, "height": 0.5, "scale": 1.5, "rotation": 45, "opacity": 0.5}}])],
            audio_clips=[clip("s", self.red, 0, 0, 2.5, speed=0.5, preserve_pitch=False, fade_in_sec=0.5, fade_out_sec=0.5,
                              audio_keyframes=[{"time_sec": 0, "volume": 1}, {"time_sec": 2, "volume": 0.2}])],
            overlays=[
                {"id": "o1", "type": "text", "timeline_start": 1, "duration": 3, "transform": {"x": 0.3, "y": 0.3, "width": 0.4, "height": 0.3, "rotation": -15},
                 "text": {"content": "Left\nAligned", "font_size": 24, "align": "left", "fill_color": "#00ff00", "font_family": "Impact"}},
                {"id": "o2", "type": "sticker", "timeline_start": 2, "duration": 2, "asset_path": str(gif),
                 "transform": {"x": 0.9, "y": 0.1, "width": 0.2, "height": 0.2}, "meta": {"is_looping_animation": True}},
                {"id": "o3", "type": "sticker", "timeline_start": 5, "duration": 2, "asset_path": str(picture), "content_fit": "contain",
                 "transform": {"x": 0.2, "y": 0.8, "width": 0.3, "height": 0.3}},
                {"id": "o4", "type": "webm", "timeline_start": 6, "duration": 1.5, "asset_path": str(self.blue), "trim_in": 0.5,
                 "transform": {"x": 0.8, "y": 0.8, "width": 0.3, "height": 0.3}}],
            transitions=[
                {"id": "t1", "type": "wipe_l", "duration_sec": 0.6, "from": {"kind": "overlay", "track_id": "ot1", "id": "o1"}, "to": None},
                {"id": "t2", "type": "zoom", "duration_sec": 0.5, "from": None, "to": {"kind": "overlay", "track_id": "ot1", "id": "o4"}},
                {"id": "t3", "type": "flash", "duration_sec": 0.5, "from": None, "to": {"kind": "clip", "track_id": "v1", "id": "c"}},
                {"id": "t4", "type": "slide_up", "duration_sec": 0.5, "from": {"kind": "overlay", "track_id": "ot1", "id": "o2"}, "to": None}],
            output={"canvas_fit": "contain", "background_color": "#102030", "sharpen_enabled": True, "encoder_tier": "fast",
                    "range_mode": "custom", "range_start_sec": 0.5, "range_end_sec": 7.5},
            audio={"master_volume": 1.5, "bgm": {"path": str(self.music), "asset_id": 5, "volume": 0.5, "start_sec": 1,
                                                 "fade_in_sec": 1, "ducking_enabled": True}})
        out, _ = self.export(body, "everything.mp4")
        self.assertAlmostEqual(float(media.probe(out)["format"]["duration"]), 7.0, delta=0.05)
        self.assertTrue(media.near(media.pixel(out, 6.0, 2, 2), (0x10, 0x20, 0x30), 20), "the canvas colour around a small layer")
        self.assertTrue(media.near(media.pixel(out, 4.7, 58, 186), (255, 255, 0), 60), "the picture overlay")


    def test_the_blur_fit_opacity_and_inherited_fits_look_as_the_preview_lays_them_out(self):
        # A 4:3 picture in a 16:9 canvas: red left half, blue right half, a white band at the
        # top that the cover copy pushes just above the canvas.
        source = self.dir / "bands.mp4"
        media.ffmpeg("-f", "lavfi", "-i", "color=c=red:s=120x90:r=30:d=3,drawbox=x=60:y=0:w=60:h=90:color=blue:t=fill,"
                     "drawbox=x=0:y=0:w=120:h=11:color=white:t=fill", "-c:v", "libx264", "-pix_fmt", "yuv444p", str(source))
        sticker = media.picture(self.dir / "wide.png", "yellow", "64x32")
        moving = [{"time_sec": 0, "transform": {"x": 0.45}}, {"time_sec": 1, "transform": {"x": 0.55}}]
        body = project(
            [clip("still", source, 0, 0, 1, content_fit="blur"),
             clip("faint", source, 1, 0, 1, content_fit="inherit", transform={"opacity": 0.5}),
             clip("moving", source, 2, 0, 1, content_fit=None, keyframes=moving)],
            overlays=[{"id": "s", "type": "sticker", "timeline_start": 0, "duration": 3, "asset_path": str(sticker),
                       "content_fit": "inherit", "transform": {"x": 0.85, "y": 0.25, "width": 0.1, "height": 0.2}}],
            output={"width": 320, "height": 180, "canvas_fit": "blur", "blur_amount": 4, "background_color": "#00ff00"})
        out, _ = self.export(body, "blur fit.mp4")
        # The pillars show the blurred cover copy: the band above the canvas reaches into its
        # first rows, as a blur of the whole picture does; further down only red shows.
        self.assertTrue(media.near(media.pixel(out, 0.5, 10, 90), RED, 30), media.pixel(out, 0.5, 10, 90))
        self.assertTrue(media.near(media.pixel(out, 0.5, 310, 90), BLUE, 30), media.pixel(out, 0.5, 310, 90))
        self.assertGreater(media.pixel(out, 0.5, 10, 0)[1], 60, "the band blurred into the top edge")
        still_row = media.pixel(out, 0.5, 10, 8)
        self.assertLess(still_row[1], 35, still_row)
        # A layer moved by keyframes is blurred by the same amount in output pixels.
        moving_row = media.pixel(out, 2.5, 10, 8)
        self.assertTrue(media.near(moving_row, still_row, 20), (moving_row, still_row))
        # Half opacity shows the canvas colour through the picture, not the blurred copy.
        self.assertTrue(media.near(media.pixel(out, 1.5, 100, 90), (128, 128, 0), 30), media.pixel(out, 1.5, 100, 90))
        # The sticker inherits the project's fit: its 2:1 picture is contained in its 32 × 36
        # box over a blurred copy that covers the box, and so reaches past its sides.
        self.assertTrue(media.near(media.pixel(out, 0.5, 272, 45), (255, 255, 0), 40), media.pixel(out, 0.5, 272, 45))
        self.assertTrue(media.near(media.pixel(out, 0.5, 300, 40), (255, 255, 0), 60), media.pixel(out, 0.5, 300, 40))


    def test_a_slide_brings_the_part_beyond_the_canvas_into_view(self):
        # A 4:3 picture covering a 16:9 canvas reaches 30 pixels below it; its green bottom band
        # lies there. Sliding the layer up half its height shows that band.
        source = self.dir / "bottom band.mp4"
        media.ffmpeg("-f", "lavfi", "-i", "color=c=red:s=120x90:r=30:d=2,drawbox=x=0:y=80:w=120:h=10:color=lime:t=fill",
                     "-c:v", "libx264", "-pix_fmt", "yuv444p", str(source))
        slide = {"id": "s", "type": "slide_up", "duration_sec": 1, "from": {"kind": "clip", "track_id": "v1", "id": "c"}, "to": None}
        body = project([clip("c", source, 0, 0, 2, content_fit="cover")], transitions=[slide],
                       output={"width": 320, "height": 180, "background_color": "#0000ff"})
        out, _ = self.export(body, "slide.mp4")
        self.assertTrue(media.near(media.pixel(out, 0.5, 160, 175), RED, 40), "at rest the band is below the canvas")
        self.assertTrue(media.near(media.pixel(out, 1.5, 160, 105), GREEN, 60), media.pixel(out, 1.5, 160, 105))
        self.assertTrue(media.near(media.pixel(out, 1.5, 160, 160), BLUE, 40), "under the layer: the canvas colour")


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class ExportRunTest(unittest.TestCase):
    """Runs long enough to be cancelled, queued or cut short by a stop."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="snipline-runs-")
        cls.dir = Path(cls.tmp.name)
        cls.pattern = media.pattern_clip(cls.dir / "pattern.mp4", seconds=4, size="640x360", fps=30)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def long_body(self):
        clips = [clip(f"c{i}", self.pattern, 4 * i, 0, 4) for i in range(8)]
        return project(clips, output={"width": 1280, "height": 720, "fps": 60})

    def start(self, backend, name, project_id=None):
        answer = backend.call("POST", "/api/snipline/export/start",
                              json_body={"project_id": project_id, "body": self.long_body(), "output_path": str(self.dir / name)})
        self.assertEqual(answer.status, 200, answer)
        return answer.json()

    def running(self, backend, export_id):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            job = backend.call("GET", f"/api/snipline/exports/{export_id}").json()
            if job["status"] == "running" and job["processed_frames"]:
                return job
            time.sleep(0.1)
        self.fail("the export did not start")

    def ffmpeg_pids(self, data_dir: Path) -> list[int]:
        ledger = data_dir / "media-processes.json"
        return json.loads(ledger.read_text())["groups"] if ledger.is_file() else []

    def test_cancel_ends_ffmpeg_and_leaves_no_file(self):
        with InProcessBackend() as backend:
            job = self.start(backend, "cancelled.mp4")
            self.running(backend, job["export_id"])
            pids = backend.context.services["media"].processes.running_pids()
            self.assertEqual(len(pids), 1)
            answer = backend.call("POST", f"/api/snipline/exports/{job['export_id']}/cancel").json()
            self.assertIn(answer["status"], ("cancelling", "cancelled"))
            final = wait_for(backend, job["export_id"])
            self.assertEqual(final["status"], "cancelled")
            self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["pattern.mp4"], "no output, no partial file")
            self.assertFalse(pid_alive(pids[0]))
            self.assertEqual(backend.context.services["media"].processes.running_pids(), [])

    def test_two_exports_queue_and_the_history_lists_them_newest_first(self):
        with InProcessBackend() as backend:
            first = self.start(backend, "first.mp4", project_id=77)
            second = self.start(backend, "second.mp4", project_id=77)
            self.running(backend, first["export_id"])
            self.assertEqual(backend.call("GET", f"/api/snipline/exports/{second['export_id']}").json()["status"], "queued")
            self.assertEqual(len(backend.context.services["media"].processes.running_pids()), 1, "one FFmpeg at a time")
            backend.call("POST", f"/api/snipline/exports/{first['export_id']}/cancel")
            self.assertEqual(wait_for(backend, second["export_id"], ("running", "done", "error")).get("status"), "running")
            backend.call("POST", f"/api/snipline/exports/{second['export_id']}/cancel")
            wait_for(backend, second["export_id"])
            history = backend.call("GET", "/api/snipline/exports?project_id=77&limit=8&offset=0").json()
            self.assertEqual([i["export_id"] for i in history["items"]], [second["export_id"], first["export_id"]])
            self.assertEqual(backend.call("GET", "/api/snipline/exports?project_id=78").json()["items"], [])

    def test_a_stop_ends_ffmpeg_and_the_job_is_interrupted(self):
        data = Path(tempfile.mkdtemp(prefix="snipline-stop-"))
        try:
            with InProcessBackend(data) as backend:
                job = self.start(backend, "stopped.mp4")
                self.running(backend, job["export_id"])
                pids = backend.context.services["media"].processes.running_pids()
            self.assertFalse(any(pid_alive(p) for p in pids), "the stop ended FFmpeg")
            with InProcessBackend(data) as backend:
                again = backend.call("GET", f"/api/snipline/exports/{job['export_id']}").json()
            self.assertEqual((again["status"], again["error"]), ("interrupted", "SNIPLINE_EXPORT_INTERRUPTED"))
            self.assertFalse((self.dir / "stopped.mp4").exists())
        finally:
            shutil.rmtree(data, ignore_errors=True)

    def test_a_killed_backend_takes_ffmpeg_with_it_and_reports_the_job_interrupted(self):
        data = Path(tempfile.mkdtemp(prefix="snipline-kill-"))
        try:
            with BackendProcess(data) as backend:
                job = self.start(backend, "killed.mp4")
                self.running(backend, job["export_id"])
                pids = self.ffmpeg_pids(data)
                self.assertEqual(len(pids), 1)
                backend.process.send_signal(signal.SIGKILL)
                backend.process.wait(10)
                deadline = time.monotonic() + 10
                while pid_alive(pids[0]) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(pid_alive(pids[0]), "FFmpeg died with its backend")
            work = data / "snipline" / "work"
            self.assertEqual(len(list(work.iterdir())), 1, "the run's work folder is there while it runs")
            with BackendProcess(data) as backend:
                again = backend.call("GET", f"/api/snipline/exports/{job['export_id']}").json()
                self.assertEqual((again["status"], again["error"]), ("interrupted", "SNIPLINE_EXPORT_INTERRUPTED"))
                self.assertEqual(list(work.iterdir()), [], "the work folder went at the next start")
            leftovers = [p.name for p in self.dir.iterdir() if p.name.startswith(".killed")]
            self.assertEqual(leftovers, [], "the partial file went at the next start")
        finally:
            shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
