import { describe, expect, it } from "vitest";
import { readLibraryItem, readLibraryPage } from "./library";
import { listOf, mapOf, optId, optNumber, optNumeric, pageOf, readShape, withKnownFields } from "./narrow";

describe("answer readers", () => {
  it.each([
    ["a number", optNumber, 3, 3],
    ["a number refuses text", optNumber, "3", undefined],
    ["a number refuses NaN", optNumber, Number.NaN, undefined],
    ["a numeric accepts text", optNumeric, " 42 ", 42],
    ["a numeric refuses blank text", optNumeric, "  ", undefined],
    ["a numeric refuses words", optNumeric, "4x", undefined],
    ["an id keeps text", optId, "ab12", "ab12"],
    ["an id refuses empty text", optId, "", undefined],
    ["an id refuses Infinity", optId, Number.POSITIVE_INFINITY, undefined],
  ] as const)("%s", (_name, read, input, expected) => {
    expect((read as (v: unknown) => unknown)(input)).toBe(expected);
  });

  it("lists and maps keep only the entries their reader accepts", () => {
    expect(listOf([1, "2", null, 3], optNumber)).toEqual([1, 3]);
    expect(listOf({ 0: 1 }, optNumber)).toEqual([]);
    expect(mapOf({ a: 1, b: "x", c: 2 }, optNumber)).toEqual({ a: 1, c: 2 });
    expect(mapOf([1, 2], optNumber)).toEqual({});
    expect(pageOf({ items: [1, "x"], total: "7" }, optNumber)).toEqual({ items: [1], total: 7 });
    expect(pageOf("oops", optNumber)).toEqual({ items: [], total: undefined });
  });

  it("an open record keeps unnamed fields and drops named ones of the wrong type", () => {
    const read = withKnownFields<{ width?: number; name?: string; [k: string]: unknown }>({ width: "wide", name: "clip", extra: [1] }, { width: optNumber, name: (v) => (typeof v === "string" ? v : undefined) });
    expect(read).toEqual({ name: "clip", extra: [1] });
    expect(withKnownFields([], {})).toBeNull();
  });

  it("a flat answer by a table of field kinds leaves out what does not fit", () => {
    const shape = readShape({ ok: true, count: "3", size: "3", tags: ["a", 2], note: 5 }, { ok: "bool", count: "numeric", size: "number", tags: "texts", note: "text" });
    expect(shape).toEqual({ ok: true, count: 3, tags: ["a"] });
  });
});

describe("library answers", () => {
  it("reads an item with a text id, drops fields of the wrong type and keeps null dates", () => {
    const item = readLibraryItem({
      id: "12",
      filename: "match.dem",
      total_rounds: "24",
      duration_mins: null,
      match_date: null,
      team_a_score: 13,
      players: [{ steamid: "7656", name: "Nova" }, "junk"],
      result: "not a result",
      inspection_error: { code: "DEMO_TRUNCATED" },
    });
    expect(item).toMatchObject({ id: 12, filename: "match.dem", duration_mins: null, match_date: null, team_a_score: 13, result: null, inspection_error: { code: "DEMO_TRUNCATED" } });
    expect(item).not.toHaveProperty("total_rounds");
    expect(item?.players).toHaveLength(1);
    expect(readLibraryItem({ filename: "no id.dem" })).toBeNull();
  });

  it("reads a copy's first card beside a cleared inspection error", () => {
    const item = readLibraryItem({ id: 3, inspection_error: null, copy_of: { id: "1", filename: "match.dem", path: 7 } });
    expect(item).toEqual({ id: 3, inspection_error: null, copy_of: { id: 1, filename: "match.dem", path: undefined } });
  });

  it("a page skips items without an id", () => {
    expect(readLibraryPage({ items: [{ id: 1 }, { id: null }, { id: 2 }], total: 3 })).toEqual({ items: [{ id: 1 }, { id: 2 }], total: 3 });
  });
});
