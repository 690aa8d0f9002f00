// The forms of the system the interface runs on, for the examples it shows: program file names
// and folder paths are written as a user of that system writes them.
export type Platform = "windows" | "linux";

export function currentPlatform(agent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): Platform {
  return /Windows/i.test(agent) ? "windows" : "linux";
}

const PROGRAMS: Record<string, Record<Platform, string>> = {
  cs2: { windows: "cs2.exe", linux: "cs2.sh" },
  obs: { windows: "obs64.exe", linux: "obs" },
  ffmpeg: { windows: "ffmpeg.exe", linux: "ffmpeg" },
};

// The file a program is started from: "cs2.exe" on Windows, "cs2.sh" elsewhere.
export function programFile(program: keyof typeof PROGRAMS, platform: Platform = currentPlatform()): string {
  return PROGRAMS[program][platform];
}

const PROGRAM_PATHS: Record<string, Record<Platform, string>> = {
  obs: { windows: "C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe", linux: "/usr/bin/obs" },
};

// Where a program is usually installed, as an example.
export function exampleProgramPath(program: keyof typeof PROGRAM_PATHS, platform: Platform = currentPlatform()): string {
  return PROGRAM_PATHS[program][platform];
}

// The extension a program file carries, for file choosers; none on Linux.
export function programExtension(platform: Platform = currentPlatform()): string | null {
  return platform === "windows" ? "exe" : null;
}

const FOLDERS: Record<string, Record<Platform, string>> = {
  demos: { windows: "D:\\Demos", linux: "~/Demos" },
  editorMedia: { windows: "D:\\CS2 Quorvis\\Snipline", linux: "~/Videos/CS2 Quorvis/Snipline" },
  exports: { windows: "D:\\Videos\\CS2Exports\\snipline", linux: "~/Videos/CS2Exports/snipline" },
};

// An example folder in the system's own form.
export function exampleFolder(kind: keyof typeof FOLDERS, platform: Platform = currentPlatform()): string {
  return FOLDERS[kind][platform];
}
