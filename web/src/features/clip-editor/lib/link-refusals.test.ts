import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { refusedFileLines, refusedLinkLines } from "./link-refusals";

const en = (key: string, params?: Record<string, unknown>) => translate("en", key, params);
const answered = (status: number, detail: unknown) => Object.assign(new Error(`Request failed with status code ${status}`), { isAxiosError: true, response: { status, data: { detail } } });

describe("files the backend would not link", () => {
  it("names each refused file of a partly linked call with the backend's reason", () => {
    expect(
      refusedFileLines(
        [
          { path: "/media/broken.mp4", detail: "broken.mp4: moov atom not found" },
          { path: "C:\\Clips\\cut.mov", detail: { code: "SNIPLINE_EXPORT_RESOLUTION_INVALID", params: { width: 3, height: 5 } } },
          { path: "/media/odd.bin", detail: null },
        ],
        en,
      ),
    ).toEqual([
      "broken.mp4: broken.mp4: moov atom not found",
      "cut.mov: Export width and height must both be positive even integers (currently 3 × 5). Change the resolution before exporting.",
      `odd.bin: ${en("snipline.media.linkFailed")}`,
    ]);
  });

  it.each([
    ["one refused file", ["/m/a.mp4"], answered(422, "a.mp4 is not a media file"), ["a.mp4: a.mp4 is not a media file"]],
    ["several, all refused", ["/m/a.mp4", "/m/b.mov", "/m/c.mkv"], answered(422, "a.mp4 is damaged"), ["a.mp4: a.mp4 is damaged", "Not linked either: b.mov, c.mkv"]],
    ["no reason given", ["/m/a.mp4"], answered(500, undefined), [`a.mp4: ${en("snipline.media.linkFailed")}`]],
    ["no answer at all", ["/m/a.mp4"], Object.assign(new Error("Network Error"), { isAxiosError: true }), [en("api.serviceNotRunning")]],
  ])("a call refused as a whole: %s", (_name, paths, error, lines) => {
    expect(refusedLinkLines(paths, error, en)).toEqual(lines);
  });
});
