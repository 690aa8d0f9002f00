// Readers that turn the backend's JSON (always `unknown` as it leaves the HTTP client) into the
// interface's types. A field of the wrong type reads as absent; lists and maps keep only the
// entries their item reader accepts. The API area modules build their answer readers from these.
import { finiteNumber } from "../numbers";

// A JSON object whose fields the interface passes on without reading all of them.
export type JsonObject = Record<string, unknown>;

export const isRecord = (v: unknown): v is JsonObject => v !== null && typeof v === "object" && !Array.isArray(v);

export const asRecord = (v: unknown): JsonObject => (isRecord(v) ? v : {});

export const recordOrNull = (v: unknown): JsonObject | null => (isRecord(v) ? v : null);

export const optText = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

export const optNumber = finiteNumber;

export const optBool = (v: unknown): boolean | undefined => (typeof v === "boolean" ? v : undefined);

// A number, or a numeric text (ids and counts some answers send as text).
export function optNumeric(v: unknown): number | undefined {
  if (typeof v === "number") return Number.isFinite(v) ? v : undefined;
  if (typeof v !== "string" || !v.trim()) return undefined;
  const n = Number(v);
  return Number.isFinite(n) ? n : undefined;
}

// An id as the backend sends it: a number or a non-empty text.
export const optId = (v: unknown): number | string | undefined => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && v !== "" ? v : undefined);

export function listOf<T>(v: unknown, read: (item: unknown) => T | null | undefined): T[] {
  if (!Array.isArray(v)) return [];
  const out: T[] = [];
  for (const item of v) {
    const value = read(item);
    if (value !== null && value !== undefined) out.push(value);
  }
  return out;
}

export const recordsOf = (v: unknown): JsonObject[] => listOf(v, recordOrNull);

export const textsOf = (v: unknown): string[] => listOf(v, optText);

export const numbersOf = (v: unknown): number[] => listOf(v, optNumber);

export function mapOf<T>(v: unknown, read: (item: unknown) => T | null | undefined): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isRecord(v)) return out;
  for (const [k, item] of Object.entries(v)) {
    const value = read(item);
    if (value !== null && value !== undefined) out[k] = value;
  }
  return out;
}

// `{items, total}` list pages.
export interface Page<T> {
  items: T[];
  total: number | undefined;
}

export function pageOf<T>(v: unknown, read: (item: unknown) => T | null | undefined): Page<T> {
  const o = asRecord(v);
  return { items: listOf(o.items, read), total: optNumeric(o.total) };
}

// An open record (one the interface passes on whole) with its known fields checked: each field
// named in `fields` keeps its value when the reader accepts it and is left out otherwise; every
// other field stays as the backend sent it.
export function withKnownFields<T extends object>(v: unknown, fields: { [K in keyof T]?: (value: unknown) => T[K] | undefined }): T | null {
  if (!isRecord(v)) return null;
  const out: JsonObject = { ...v };
  for (const [key, read] of Object.entries(fields) as [string, (value: unknown) => unknown][]) {
    if (!(key in out)) continue;
    const value = read(out[key]);
    if (value === undefined) delete out[key];
    else out[key] = value;
  }
  return out as T;
}

export const textOrNull = (v: unknown): string | null | undefined => (v === null ? null : optText(v));
export const numberOrNullField = (v: unknown): number | null | undefined => (v === null ? null : optNumber(v));

// Flat answers (status objects, folder facts) read by a table of field kinds; the result's
// type follows from the table: every field optional, of its kind's type.
const KINDS = {
  text: optText,
  number: optNumber,
  numeric: optNumeric,
  bool: optBool,
  id: optId,
  record: (v: unknown): JsonObject | undefined => (isRecord(v) ? v : undefined),
  list: (v: unknown): unknown[] | undefined => (Array.isArray(v) ? v : undefined),
  texts: (v: unknown): string[] | undefined => (Array.isArray(v) ? textsOf(v) : undefined),
};

export type FieldKind = keyof typeof KINDS;
type KindValue<K extends FieldKind> = NonNullable<ReturnType<(typeof KINDS)[K]>>;
export type Shape<S extends Record<string, FieldKind>> = { [K in keyof S]?: KindValue<S[K]> };

export function readShape<S extends Record<string, FieldKind>>(v: unknown, shape: S): Shape<S> {
  const o = asRecord(v);
  const out: Record<string, unknown> = {};
  for (const [key, kind] of Object.entries(shape)) {
    const value = KINDS[kind](o[key]);
    if (value !== undefined) out[key] = value;
  }
  return out as Shape<S>;
}
