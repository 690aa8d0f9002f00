import { describe, expect, it } from "vitest";
import type { MediaItem } from "./media-clips";
import { dropLaneAccepts, dropPayload, laneDropDecision, MEDIA_DRAG_TYPE, mediaDrag } from "./media-drag";
import type { TimelineRow } from "./timeline-layout";
import { looseClip } from "../../../test-support/loose-body";

const row = (type: TimelineRow["type"], over: Partial<TimelineRow> = {}): TimelineRow => ({
  id: `${type}-row`,
  type,
  label: type,
  height: 48,
  hidden: false,
  locked: false,
  muted: false,
  editable: true,
  removable: false,
  track: null,
  items: [],
  ...over,
});
const withClip = (r: TimelineRow): TimelineRow => ({ ...r, items: [{ kind: "clip", id: "c", label: "c", start: 0, width: 2, item: looseClip({}), edges: [] }] });
const recording = (raw: Record<string, unknown> = {}): MediaItem => ({ mediaKind: "recorded", id: 1, _raw: raw });
const asset = (kind: string, over: Partial<MediaItem> = {}): MediaItem => ({ mediaKind: "asset", id: 9, kind, ...over });

describe("media drops on timeline rows", () => {
  it.each([
    ["a recording on a video row", row("video"), recording(), false, { createsTrack: false }],
    ["a recording near the bottom of a video row with clips", withClip(row("video")), recording(), true, { options: { createNewTrack: true, createBelow: true }, createsTrack: true }],
    ["an image near the bottom of a video row: an ordinary drop", withClip(row("video")), asset("image"), true, { createsTrack: false }],
    ["an audio asset on a video row", row("video"), asset("audio"), false, null],
    ["anything on a locked row", row("video", { locked: true }), recording(), false, null],
    ["an audio asset on an audio row", row("audio"), asset("audio"), false, { createsTrack: false }],
    ["a video with an audio codec on an audio row, sound only", row("audio"), asset("video", { audio_codec_name: "aac" }), false, { options: { audioOnly: true }, createsTrack: false }],
    ["a silent video on an audio row", row("audio"), asset("video"), false, null],
    ["a recording without audio information on an audio row", row("audio"), recording(), false, { options: { audioOnly: true }, createsTrack: false }],
    ["a recording that says it has no audio on an audio row", row("audio"), recording({ has_audio: false }), false, null],
    ["an image on an overlay row", row("overlay"), asset("image"), false, { createsTrack: false }],
    ["a video asset on an overlay row", row("overlay"), asset("video"), false, null],
    ["a recording on an overlay row", row("overlay"), recording(), false, null],
  ])("%s", (_name, target, item, nearBottom, expected) => {
    expect(laneDropDecision(target, item, nearBottom)).toEqual(expected);
  });

  it.each([
    ["video", row("video"), recording(), true],
    ["video", row("video", { locked: true }), recording(), false],
    ["video", row("video"), asset("image"), false],
    ["overlay", row("overlay"), asset("image"), true],
    ["overlay", row("overlay"), asset("audio"), false],
    ["overlay", row("overlay"), asset("video"), false],
    ["overlay", undefined, asset("image"), false],
  ] as const)("the %s drop lane under %o takes %o: %s", (type, above, item, accepted) => {
    expect(dropLaneAccepts(type, above, item)).toBe(accepted);
  });

  it("reads the payload from the in-page record first, else from the drag data", () => {
    const data = (text: string) => ({ getData: (type: string) => (type === MEDIA_DRAG_TYPE ? text : "") });
    expect(dropPayload(data(JSON.stringify({ mediaKind: "asset", id: 3 })))).toEqual({ mediaKind: "asset", id: 3 });
    expect(dropPayload(data("{not json"))).toBeNull();
    mediaDrag.begin(asset("audio"));
    expect(dropPayload(data(""))).toMatchObject({ kind: "audio" });
    mediaDrag.end();
    expect(dropPayload(data(""))).toBeNull();
  });
});
