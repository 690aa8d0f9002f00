// Every dictionary key that the code names exists in both languages.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DEMO_LOADING_AI_KEYS, DEMO_LOADING_DESKTOP_KEYS, DEMO_LOADING_KEYS } from "../../components/ui/demo-loading-message";
import { FAQ_COUNT, SHORTCUTS } from "../../features/guide/lib/checklist";
import { RESULT_CHOICES, TIME_CHOICES } from "../../features/match-history/lib/match-rules";
import { WEAPON_SUBCATEGORIES } from "../../features/cosmetics-workshop/lib/workshop-model";
import { errorCodeKeys, recordingBlockedSubtitleKeys } from "../error-codes";
import { enDictionary, zhDictionary } from "./dictionaries";

// Recording texts whose keys are built from a value at run time.
const RECORDING_RUNTIME_KEYS = [
  ...["restored", "failed", "unverified", "not_needed"].flatMap((s) => [`queue.configRecovery.${s}.title`, `queue.configRecovery.${s}.desc`]),
  ...["posthumous_victim_only", "fail_victim_killer_pair", "fail_victim_only", "kill_victim_interleaved", "kill_only", "kill_victim_batch", "death_only", "death_killer_interleaved", "death_killer_batch"].map((v) => `queue.planSummary_${v}`),
  ...["all", "team", "enemy", "mute"].map((m) => `pov.voiceMode.${m}`),
  ...["hidden", "bottom_center", "minimap_below", "weapon_right"].map((v) => `record.warmupInputHudPlacement.${v}`),
  ...["radar", "topbar", "killfeed", "money", "health", "ammo", "weapons", "identity", "bottomDecoration", "chat", "voice", "input"].map((e) => `record.preview.element.${e}`),
  ...["white", "green", "cyan", "yellow", "none"].map((c) => `record.preview.crosshair.${c}`),
  ...["Fade", "Cut", "Swipe"].map((n) => `record.warmupObs${n}`),
  ...["rounds", "whole_round", "default"].map((v) => `queue.planSummary_${v}`),
];

const SRC = join(__dirname, "..", "..");
const TOPICS = new Set(
  [...Object.keys(zhDictionary), ...Object.keys(enDictionary)].filter((k) => k.includes(".")).map((k) => k.split(".")[0]),
);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "i18n" ? [] : sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !name.endsWith(".test.ts") ? [path] : [];
  });
}

function keysNamedInCode(): string[] {
  const keys = new Set<string>();
  for (const file of sourceFiles(SRC)) {
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(/["'`]([a-z][A-Za-z0-9]*(?:\.[A-Za-z0-9_]+)+)["'`]/g)) {
      if (TOPICS.has(m[1].split(".")[0]) && !/\.(tsx?|css|png|svg|webp|webm|html|gi|vpk)$/.test(m[1])) keys.add(m[1]);
    }
  }
  return [...keys].sort();
}

describe("dictionaries", () => {
  const dynamic = [
    ...["library", "date", "parsed", "size", "duration", "rounds", "map", "filename"].map((k) => `library.sort.${k}`),
    ...["loaded", "parsing", "done", "error"].map((s) => `status.${s}`),
    ...DEMO_LOADING_KEYS,
    ...DEMO_LOADING_DESKTOP_KEYS,
    ...DEMO_LOADING_AI_KEYS,
    ...["queued", "copying", "cancelling", "verifying", "updating", "cleaning", "done", "cancelled", "failed"].map((s) => `settings.sniplineStorageStage.${s}`),
    ...[1, 2, 3, 4].map((n) => `guide.step${n}`),
    ...Array.from({ length: FAQ_COUNT }, (_, i) => [`guide.faq${i + 1}q`, `guide.faq${i + 1}a`]).flat(),
    ...SHORTCUTS.map((s) => `${s.key}Desc`),
    ...RESULT_CHOICES.map((r) => `match.filterResult.${r}`),
    ...TIME_CHOICES.map((r) => `match.filterTime.${r}`),
    ...["win", "loss", "tie"].map((r) => `match.result.${r}`),
    ...WEAPON_SUBCATEGORIES.map((c) => `cosmeticsWorkshop.weaponCategory.${c.id}`),
    ...["consumer", "industrial", "milspec", "restricted", "classified", "covert", "contraband"].map((r) => `analysis.cosmetics.rarity.${r}`),
    ...["weapon", "melee", "glove", "agent", "musickit"].map((r) => `analysis.cosmetics.type.${r}`),
    ...["factoryNew", "minimalWear", "fieldTested", "wellWorn", "battleScarred"].map((r) => `analysis.cosmetics.exterior.${r}`),
    ...["all", "highlight", "fail", "compilation", "timeline", "meme_death"].map((k) => `snipline.media.category.${k}`),
    ...["all", "video", "image", "webm", "audio", "font", "file"].map((k) => `snipline.media.kind.${k}`),
    ...["browserUnsupported", "permissionDenied", "recordingFailed"].map((k) => `snipline.voiceover.${k}`),
    ...["canvas", "clip", "text", "color", "audio", "speed"].flatMap((k) => [`snipline.inspector.${k}`, `snipline.inspector.${k}Description`]),
    ...["none", "esports", "cold", "warm", "vintage", "highcon", "fade", "night"].map((k) => `snipline.color.preset.${k}`),
    ...["color_grade", "transition_rhythm", "packaging_bundle"].map((k) => `snipline.preset.kind.${k}`),
    ...["cut", "fade", "flash", "dip", "zoom", "wipe_l", "wipe_r", "slide_up", "slide_down"].map((k) => `snipline.transition.${k}`),
    ...[
      "ariaLabel", "splitAtPlayhead", "splitAllAtPlayhead", "duplicate", "trimStart", "trimEnd", "playheadInsideRequired", "group", "groupReason",
      "ungroup", "ungroupReason", "link", "linkReason", "unlink", "unlinkReason", "slipBackward", "slipForward", "slipSelectionReason",
      "slipRoomReason", "addTransformKeyframe", "addAudioKeyframe", "keyframeSelectionReason", "addMarker", "selectLeft", "selectRight",
      "rippleDelete", "rippleDeleteReason", "delete",
    ].map((k) => `snipline.timeline.menu.${k}`),
    ...[
      "title", "subtitle", "close", "playPause", "playPauseKeys", "split", "splitAll", "delete", "rippleDelete", "trimStart", "trimEnd",
      "duplicate", "addMarker", "deleteMarker", "jumpMarker", "transformKeyframe", "audioKeyframe", "slip", "slipKeys", "selectSide", "zoom",
      "zoomKeys", "undoRedo", "markerTerm", "markerNote", "keyframeTerm", "keyframeNote", "killAxisTerm", "killAxisNote",
    ].map((k) => `snipline.timeline.help.${k}`),
    ...Object.values(errorCodeKeys),
    ...Object.values(recordingBlockedSubtitleKeys),
    ...["all", "highlight", "timeline", "fail", "compilation", "joined", "unjoined"].map((f) => `montage.filter.${f}`),
    ...["auto", "timeline", "rhythm", "random", "reverse"].map((m) => `montage.sort.${m}`),
    ...["esports", "film", "funny", "clean", "custom"].map((m) => `montage.theme.${m}`),
    ...["done", "error", "running", "pending"].map((m) => `montage.historyStatus.${m}`),
    ...["bgm", "intro", "outro"].map((m) => `montage.slot.${m}`),
    ...[
      "title", "item1", "item2Prefix", "item2Emphasis", "item3", "item4", "item5", "item6", "item7", "item8", "benchmarkTitle",
      "benchmark5070Ti", "benchmark5070", "benchmark6600Xt", "benchmark9070Xt", "strategyButton", "strategyTitle", "strategyIntro",
      "strategySourceHeader", "strategyStandardHeader", "strategyFastHeader", "strategyFootnote", "strategyFastNote", "cancel", "confirm",
      "confirmCountdown", ...[60, 90, 120, 144, 180, 240].flatMap((fps) => [`strategyStandard${fps}`, `strategyFast${fps}`]),
    ].map((k) => `tweenforge.enableDialog.${k}`),
    ...RECORDING_RUNTIME_KEYS,
  ];

  it("hold every key the code uses, in both languages", () => {
    const used = [...new Set([...keysNamedInCode(), ...dynamic])];
    expect(used.length).toBeGreaterThan(200);
    const missing = used.filter((k) => !(k in zhDictionary) || !(k in enDictionary));
    expect(missing).toEqual([]);
  });

  it("have the same keys in both languages apart from the Chinese-only test key", () => {
    const zhOnly = Object.keys(zhDictionary).filter((k) => !(k in enDictionary));
    const enOnly = Object.keys(enDictionary).filter((k) => !(k in zhDictionary));
    expect(zhOnly).toEqual(["__test_only_zh"]);
    expect(enOnly).toEqual([]);
  });

  it("use plural choices only in English", () => {
    expect(Object.values(zhDictionary).filter((t) => t.includes(", plural,"))).toEqual([]);
    expect(Object.values(enDictionary).filter((t) => t.includes(", plural,")).length).toBeGreaterThan(10);
  });
});
