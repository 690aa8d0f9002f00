import { describe, expect, it } from "vitest";
import { activeTransitionsAt, normalizeTransitions, resolvedTransitions, setTransition, transitionSpec } from "./transitions";
import { looseBody, type Loose } from "../../../test-support/loose-body";
import type { TimelineClip, TransitionEvent } from "./project-body";

const c = (id: string, start: number, length: number) => ({ id, timeline_start: start, trim_in: 0, trim_out: length, meta: { duration_sec: 60 } });
const ref = (id: string, track = "v1") => ({ kind: "clip" as const, track_id: track, id });
const body = (clips: Loose<TimelineClip>[], transitions: Loose<TransitionEvent>[]) => looseBody({ tracks: [{ id: "v1", type: "video", clips }], overlays: [], transitions });

describe("transitions", () => {
  it("keeps boundary transitions only while their clips touch", () => {
    const event = { id: "t", type: "fade", duration_sec: 0.4, from: ref("a"), to: ref("b") };
    expect(normalizeTransitions(body([c("a", 0, 2), c("b", 2.06, 2)], [event])).transitions).toEqual([]);
    const near = resolvedTransitions(body([c("a", 0, 2), c("b", 2.04, 2)], [event]));
    expect(near[0]).toMatchObject({ mode: "boundary", cut_sec: 2.02, start_sec: 1.82, end_sec: expect.closeTo(2.22, 9) });
  });

  it("lets one transition leave and one enter each node, and drops cuts and keeps unknown types as fades", () => {
    const clips = [c("a", 0, 2), c("b", 2, 2)];
    const out = normalizeTransitions(
      body(clips, [
        { type: "blur", duration_sec: 0.3, from: ref("a"), to: ref("b") },
        { id: "second", type: "fade", from: ref("a") },
        { id: "cut", type: "cut", to: ref("b") },
      ]),
    );
    expect(out.transitions).toEqual([
      { id: "tr-0-clip-v1-a-clip-v1-b", type: "fade", duration_sec: 0.3, easing: "linear", from: ref("a"), to: ref("b") },
    ]);
    expect(out.transition_model_version).toBe(1);
  });

  it("clamps a boundary transition to twice the shorter clip", () => {
    const r = resolvedTransitions(body([c("a", 0, 1), c("b", 1, 5)], [{ id: "t", type: "zoom", duration_sec: 3, from: ref("a"), to: ref("b") }]));
    expect(r[0].duration_sec).toBe(2);
    expect(transitionSpec("CUT", 5)).toEqual({ type: "cut", duration_sec: 0, easing: "linear" });
    expect(transitionSpec("wipe_l", 99).duration_sec).toBe(10);
  });

  it("sets a transition on an edge, pairing it with the touching neighbour", () => {
    const b = body([c("a", 0, 2), c("b", 2, 2)], []);
    const withOut = setTransition(b, ref("a"), "out", "flash", 0.5)!;
    expect(withOut.transitions).toHaveLength(1);
    expect(withOut.transitions[0]).toMatchObject({ type: "flash", duration_sec: 0.5, from: ref("a"), to: ref("b") });
    const entering = setTransition(b, ref("a"), "in", "fade")!;
    expect(entering.transitions[0]).toMatchObject({ from: null, to: ref("a") });
    expect(activeTransitionsAt(entering, 0.2)[0].progress).toBeCloseTo(0.5);
    expect(setTransition(withOut, ref("a"), "out", "cut")!.transitions).toEqual([]);
  });
});
