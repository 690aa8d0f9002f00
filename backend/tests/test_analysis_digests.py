"""The whole analysis of the recordings and of the builder's demos, kept as digests: a change
meant to leave the analysis as it is (a faster path, a reorganisation) must leave every stored
byte of it as it was — the head, each part's JSON text, the record, the replay facts and the
radar grid.

After a deliberate change of what the analysis says, rewrite them with
``VANTORA_WRITE_ANALYSIS_DIGESTS=1`` (run through CTest, which names the builder's demos).
"""

import hashlib
import json
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import fixture_demos, kestrix_available  # noqa: E402

DIGESTS = Path(__file__).resolve().with_name("analysis_digests.json")
WRITE = os.environ.get("VANTORA_WRITE_ANALYSIS_DIGESTS") == "1"
BUILDER_DEMOS = ("VANTORA_MATCH_DEMO", "VANTORA_KILLERS_DEMO", "VANTORA_SAMPLE_DEMO", "VANTORA_LONG_DEMO")
CUT_SOURCE, CUT_BYTES = "14090.dem", 387718   # a copy cut in the middle: sampled to where it stops


def canonical(value) -> bytes:
    return json.dumps(value, sort_keys=True, ensure_ascii=True, separators=(",", ":")).encode("ascii")


def sha(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def analysis_digests(path: Path) -> dict[str, str]:
    """One digest per stored piece of the demo's analysis, as a parse worker makes them."""
    from analysis.job import analyse_demo
    out = analyse_demo(str(path), as_parts=True)
    radar = out["radar"]
    digests = {
        "head": sha(canonical(out["head"])),
        "record": sha(canonical(out["record"])),
        "player_keys": sha(canonical(out["player_keys"])),
        "replay": sha(out["replay"]),
        "radar": sha(canonical(radar["transform"]) + radar["grid"]) if radar else "none",
    }
    digests.update((name, sha(body)) for name, body in out["parts"].items())
    return digests


def demos(folder: Path) -> dict[str, Path]:
    """The demos by the name their digests are kept under (those present here)."""
    found = {d.name: d for d in fixture_demos()}
    for variable in BUILDER_DEMOS:
        value = os.environ.get(variable, "")
        if value and Path(value).is_file():
            found[Path(value).name] = Path(value)
    if CUT_SOURCE in found:
        cut = folder / f"cut-{CUT_SOURCE}"
        cut.write_bytes(found[CUT_SOURCE].read_bytes()[:CUT_BYTES])
        found[cut.name] = cut
    return found


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class AnalysisDigestsTest(unittest.TestCase):
    def test_every_piece_of_the_analysis_is_as_recorded(self):
        kept = json.loads(DIGESTS.read_text()) if DIGESTS.is_file() else {}
        with tempfile.TemporaryDirectory(prefix="vantora-digests-") as folder:
            found = demos(Path(folder))
            if not found:
                self.skipTest("no recordings and no builder demo")
            made = {name: analysis_digests(path) for name, path in sorted(found.items())}
        if WRITE:
            kept.update(made)
            DIGESTS.write_text(json.dumps(kept, indent=1, sort_keys=True) + "\n")
            return
        for name, digests in made.items():
            with self.subTest(demo=name):
                self.assertIn(name, kept, "no digests kept for this demo: write them")
                changed = sorted(k for k in digests.keys() | kept[name].keys() if digests.get(k) != kept[name].get(k))
                self.assertEqual(changed, [], "these pieces of the analysis changed")

    def test_the_analysis_is_the_same_without_forked_copies(self):
        """Where the worker cannot fork, it does every piece itself, with the same result."""
        demo = os.environ.get("VANTORA_MATCH_DEMO", "")
        if not Path(demo).is_file():
            self.skipTest("needs the builder's match demo")
        forked = analysis_digests(Path(demo))
        fork = os.fork
        del os.fork
        try:
            alone = analysis_digests(Path(demo))
        finally:
            os.fork = fork
        self.assertEqual(alone, forked)


if __name__ == "__main__":
    unittest.main()
