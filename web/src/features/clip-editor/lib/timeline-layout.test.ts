import { describe, expect, it } from "vitest";
import {
  dragSnap,
  dragSnapRadius,
  killMarkerTime,
  placedKillMarkers,
  pointSnap,
  rulerHeight,
  rulerStep,
  rulerTicks,
  stackLevels,
  timelineLength,
  timelineRows,
  visibleRange,
  rangeChanged,
} from "./timeline-layout";
import { looseBody, looseClip } from "../../../test-support/loose-body";

const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? JSON.stringify(params) : ""}`;

describe("timeline rows", () => {
  it("gives an empty body one default overlay row and the media rows video first", () => {
    const rows = timelineRows(
      looseBody({ tracks: [{ id: "a1", type: "audio", label: "A1", clips: [] }, { id: "v1", type: "video", label: "V1", clips: [] }] }),
      t,
      () => false,
    );
    expect(rows.map((r) => [r.id, r.type, r.height])).toEqual([
      ["ot1", "overlay", 46],
      ["v1", "video", 58],
      ["a1", "audio", 48],
    ]);
    expect(rows[0].label).toBe('snipline.track.overlayDefault{"index":1}');
    expect(rows[1].label).toBe('snipline.track.videoLabel{"name":"V1"}');
  });

  it("labels clips after their names and cuts long labels", () => {
    const body = {
      tracks: [
        {
          id: "v1",
          type: "video",
          clips: [
            { id: "c1", source_type: "recorded_clip", source_id: 4, timeline_start: 0, trim_in: 0, trim_out: 2, meta: { map_name: "de_mirage", player_name: "AVeryLongPlayerName" } },
            { id: "c2", source_type: "recorded_clip", source_id: 7, timeline_start: 3, trim_in: 0, trim_out: 2 },
          ],
        },
      ],
    };
    const items = timelineRows(looseBody(body), t, () => false)[1].items;
    expect(items.map((i) => i.label)).toEqual(["mirage · AVeryLong", "#7"]);
  });

  it("makes an overlay row removable only when it is empty, unlocked and not the last", () => {
    const body = looseBody({ overlay_tracks: [{ id: "ot1" }, { id: "ot2" }, { id: "ot3", locked: true }], overlays: [{ id: "o1", timeline_start: 0, meta: { overlay_track_id: "ot1" } }] });
    expect(timelineRows(body, t, () => false).slice(0, 3).map((r) => r.removable)).toEqual([false, true, false]);
  });

  it("is at least 30 s long and reaches the last clip, overlay or marker", () => {
    expect(timelineLength(looseBody({}))).toBe(30);
    expect(timelineLength(looseBody({ markers: [{ time_sec: 41 }] }))).toBe(41);
    expect(timelineLength(looseBody({ overlays: [{ timeline_start: 40, duration: 5 }] }))).toBe(45);
  });
});

describe("ruler", () => {
  it.each([
    [44, 2],
    [88, 1],
    [1.76, 30],
    [20, 5],
    [8, 10],
    [4, 20],
  ])("at %s px/s ticks every %s s", (pps, step) => {
    expect(rulerStep(pps)).toBe(step);
  });

  it("runs the ticks from the range start to the timeline end", () => {
    expect(rulerTicks(44, { start: 3, end: 100 }, 10)).toEqual([2, 4, 6, 8, 10]);
  });

  it("stacks markers closer than the gap on new levels and grows the ruler", () => {
    const levels = stackLevels([100, 110, 140], 18);
    expect(levels).toEqual([0, 1, 0]);
    expect(rulerHeight(Math.max(...levels))).toBe(40);
    expect(rulerHeight(20)).toBe(78);
  });
});

describe("kill axis", () => {
  const clip = looseClip({ id: "c", timeline_start: 10, trim_in: 2, trim_out: 8, meta: { kill_markers: [{ video_sec: 1 }, { video_sec: 5, tick: 300 }, { video_sec: "x" }] } });

  it("places kill markers of the used span and drops the trimmed-away ones", () => {
    const { markers, spans } = placedKillMarkers(looseBody({ tracks: [{ id: "v1", type: "video", clips: [clip] }] }));
    expect(markers.map((m) => [m.id, m.time])).toEqual([["c:300:kill", 13]]);
    expect(spans).toEqual([{ clipId: "c", start: 10, end: 16 }]);
  });

  it("follows speed and reverse", () => {
    expect(killMarkerTime(looseClip({ ...clip, speed: 2 }), 6)).toBeCloseTo(12);
    expect(killMarkerTime(looseClip({ ...clip, reverse: true }), 3)).toBeCloseTo(15);
    expect(killMarkerTime(clip, 8.00005)).toBeCloseTo(16);
  });

  it("skips hidden video tracks", () => {
    expect(placedKillMarkers(looseBody({ tracks: [{ id: "v1", type: "video", hidden: true, clips: [clip] }] })).markers).toEqual([]);
  });
});

describe("snapping", () => {
  it.each([
    [1, 0.2045],
    [8, 0.08],
    [0.04, 0.24],
  ])("drag radius at zoom %s is %s s", (zoom, radius) => {
    expect(dragSnapRadius(44 * zoom)).toBeCloseTo(radius, 4);
  });

  it("aligns either edge of the dragged item and prefers the later try on a tie", () => {
    expect(dragSnap(4.9, 2, [0, 5], 44)).toEqual({ start: 5, guide: 5 });
    expect(dragSnap(3.1, 2, [5], 44)).toEqual({ start: 3, guide: 5 });
    expect(dragSnap(2.5, 2, [5], 44)).toEqual({ start: 2.5, guide: null });
    expect(dragSnap(0.5, 1, [0.375, 1.625], 44)).toEqual({ start: 0.625, guide: 1.625 });
  });

  it("point-snaps within min(0.5, 9 ÷ pps)", () => {
    expect(pointSnap(2.15, [0, 2], 44)).toEqual({ time: 2, guide: 2 });
    expect(pointSnap(2.3, [0, 2], 44)).toEqual({ time: 2.3, guide: null });
    expect(pointSnap(1.5, [1, 2], 10)).toEqual({ time: 2, guide: 2 });
  });
});

describe("visible range", () => {
  it("spans one width before and two after the scrolled position", () => {
    expect(visibleRange(128 + 440, 440, 44)).toEqual({ start: 0, end: 30 });
    expect(visibleRange(0, 0, 44).end).toBe(Infinity);
  });

  it("ignores moves under 0.02 s", () => {
    expect(rangeChanged({ start: 1, end: 20 }, { start: 1.01, end: 20.01 })).toBe(false);
    expect(rangeChanged({ start: 1, end: 20 }, { start: 1.03, end: 20 })).toBe(true);
  });
});
