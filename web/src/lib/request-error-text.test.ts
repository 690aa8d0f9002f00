import { describe, expect, it } from "vitest";
import { requestErrorText } from "./request-error-text";

const failed = (detail: unknown, message = "Request failed with status code 500") => Object.assign(new Error(message), { response: { data: { detail } } });

describe("request error text", () => {
  it.each([
    ["detail message", failed({ message: "disk full", code: "X" }), "disk full"],
    ["detail text", failed("read-only"), "read-only"],
    ["the error's message", failed(undefined, "timeout of 10ms exceeded"), "timeout of 10ms exceeded"],
    ["the fallback", {}, "fallback"],
  ])("%s", (_n, error, text) => {
    expect(requestErrorText(error, "fallback")).toBe(text);
  });

  it("can leave the transport message out", () => {
    expect(requestErrorText(failed(undefined), "Could not connect", { withMessage: false })).toBe("Could not connect");
  });
});
