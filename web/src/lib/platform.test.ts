import { describe, expect, it } from "vitest";
import { currentPlatform, exampleFolder, exampleProgramPath, programExtension, programFile } from "./platform";

describe("the system's own forms", () => {
  const windows = currentPlatform("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/124.0");
  const linux = currentPlatform("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
  it.each([
    ["the game's program", () => [programFile("cs2", windows), programFile("cs2", linux)], ["cs2.exe", "cs2.sh"]],
    ["FFmpeg", () => [programFile("ffmpeg", windows), programFile("ffmpeg", linux)], ["ffmpeg.exe", "ffmpeg"]],
    ["a program's extension for the file chooser", () => [programExtension(windows), programExtension(linux)], ["exe", null]],
    ["where OBS lives", () => [exampleProgramPath("obs", windows), exampleProgramPath("obs", linux)], ["C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe", "/usr/bin/obs"]],
    ["an example folder, with one backslash", () => [exampleFolder("demos", windows), exampleFolder("demos", linux)], ["D:\\Demos", "~/Demos"]],
  ])("%s", (_n, read, expected) => {
    expect(read()).toEqual(expected);
  });
});
