// The analysis workspace: opening and uploading demos, analysing them (at most two at a
// time when automatic), reusing cached analyses, AI reviews, and the values the analysis
// page shows for the current demo and player. Answers for a replaced workspace are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatAnalysisError, formatApiError } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import { failureRows, type FailureRow } from "../../../lib/failure-rows";
import type { AnalysisAnswer } from "../../../lib/api/analysis";
import type { AnalysisDemo, FailureRecord, FreezeChoice, ParsedMatch, PlayerResult } from "../../../lib/workspace-types";
import { analyzeDemo } from "../api/analyze-demo";
import { getDemoRecord } from "../api/get-demo-record";
import { openLocalDemos, uploadDemos } from "../api/open-local";
import { reviewClips } from "../api/review-clips";
import { cacheCovers } from "../lib/cache-validity";
import { isFreezeToDeathClip } from "../lib/freeze-to-death";
import { rosterPlayers } from "../lib/roster";
import {
  analysisBodyRounds,
  freezeChoiceFromAnswer,
  freezeChoiceOfRecord,
  mergeAnalysisAnswer,
  parsedEntryFromRecord,
  selectedPlayersOfRecord,
  withClientIds,
} from "../lib/workspace-build";
import { isRecord } from "../../../lib/api/narrow";

export const AUTO_ANALYSIS_WORKERS = 2;

interface Deps {
  t: TranslateFn;
  localeSetting: () => string;
  aiMode: boolean;
  setProgressText: ProgressSetter;
  navigate: (path: string) => void;
  openBatchError: (failed: FailureRow[], mode: "load" | "analysis") => void;
}

interface ParseRequest {
  demos: AnalysisDemo[];
  generation: number;
  finished: boolean;
}

interface AnalyseOptions {
  demos?: AnalysisDemo[];
  libraryDemoIdsByIndex?: Record<number, number>;
  suppressProgressText?: boolean;
  readCached?: boolean;
}

type AnalyseResult = { ok: true } | { ok: false; reason: string } | { stale: true } | { skipped: true };

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function useAnalysisWorkflow({ t, localeSetting, aiMode, setProgressText, navigate, openBatchError }: Deps) {
  const [uploadedDemos, setUploadedDemos] = useState<AnalysisDemo[] | null>(null);
  const [parsedMatches, setParsedMatches] = useState<(ParsedMatch | null)[]>([]);
  const [libraryIds, setLibraryIds] = useState<Record<number, number>>({});
  const [currentMatchIndex, setCurrentMatchIndex] = useState(0);
  const [selectedPlayers, setSelectedPlayers] = useState<Record<number, string[]>>({});
  const [activePlayerTabs, setActivePlayerTabs] = useState<Record<number, string>>({});
  const [freezeChoices, setFreezeChoices] = useState<Record<number, FreezeChoice | null>>({});
  const [selectedClientClipUids, setSelectedClientClipUids] = useState<Set<string>>(() => new Set());
  const [parsing, setParsing] = useState(false);
  const [parsingByIndex, setParsingByIndex] = useState<Set<number>>(() => new Set());
  const [analysisInlineProgress, setInlineProgress] = useState<{ active: boolean; text: string } | null>(null);
  const [aiReviewingPlayers, setAiReviewingPlayers] = useState<Set<string>>(() => new Set());

  // Latest values for requests that finish after later renders.
  const latest = useRef({ uploadedDemos, parsedMatches, libraryIds, currentMatchIndex, selectedPlayers, freezeChoices });
  latest.current = { uploadedDemos, parsedMatches, libraryIds, currentMatchIndex, selectedPlayers, freezeChoices };
  const workspaceRef = useRef<AnalysisDemo[] | null>(null);
  const generation = useRef(0);
  const parseRegister = useRef(new Map<number, ParseRequest>());
  const reviewRegister = useRef(new Map<string, { demos: AnalysisDemo[] | null; generation: number; entry: unknown }>());

  const deps = useRef({ t, localeSetting, setProgressText, navigate, openBatchError });
  deps.current = { t, localeSetting, setProgressText, navigate, openBatchError };

  const isCurrent = (index: number, req: ParseRequest) =>
    workspaceRef.current === req.demos && generation.current === req.generation && parseRegister.current.get(index) === req;

  const replaceWorkspace = useCallback(
    (demos: AnalysisDemo[], parsed: (ParsedMatch | null)[], ids: Record<number, number>, players: Record<number, string[]>, freeze: Record<number, FreezeChoice | null>) => {
      workspaceRef.current = demos;
      latest.current = { ...latest.current, uploadedDemos: demos, parsedMatches: parsed, libraryIds: ids, currentMatchIndex: 0, selectedPlayers: players, freezeChoices: freeze };
      setUploadedDemos(demos);
      setParsedMatches(parsed);
      setLibraryIds(ids);
      setCurrentMatchIndex(0);
      setSelectedPlayers(players);
      setActivePlayerTabs({});
      setFreezeChoices(freeze);
      setSelectedClientClipUids(new Set());
    },
    [],
  );

  const showResultText = (index: number, text: string, suppress: boolean) => {
    if (suppress) return;
    if (index === latest.current.currentMatchIndex) setInlineProgress({ active: false, text });
    else deps.current.setProgressText((prev) => (prev ? `${prev}\n${text}` : text));
  };

  const analyseOne = useCallback(async (index: number, givenPlayers: string[] | null, options: AnalyseOptions = {}): Promise<AnalyseResult> => {
    const { t: tr, localeSetting: locale, setProgressText: progress } = deps.current;
    const demos = options.demos ?? latest.current.uploadedDemos ?? [];
    const demo = demos[index];
    const players = givenPlayers && givenPlayers.length > 0 ? givenPlayers : latest.current.selectedPlayers[index] ?? [];
    if (!demo || players.length === 0 || !nonBlank(demo.filename)) return { skipped: true };

    const req: ParseRequest = { demos, generation: generation.current, finished: false };
    parseRegister.current.set(index, req);
    setParsingByIndex((s) => new Set(s).add(index));
    const isCurrentIndex = index === latest.current.currentMatchIndex;
    if (isCurrentIndex && !options.suppressProgressText) {
      progress("");
      setInlineProgress({ active: true, text: tr("app.parsingDemo", { fn: demo.filename }) });
      if (!options.readCached) setSelectedClientClipUids(new Set());
    }

    try {
      const body = {
        target_players: players,
        locale: locale(),
        freeze_to_death_rounds: analysisBodyRounds(demo, Boolean(options.demos), latest.current.freezeChoices[index]),
      };
      const libraryId = options.libraryDemoIdsByIndex?.[index] ?? latest.current.libraryIds[index] ?? demo.id ?? null;
      let cached: AnalysisAnswer | null = null;
      if (options.readCached && libraryId !== null && libraryId !== undefined) {
        const record = await getDemoRecord(libraryId);
        if (nonBlank(record.result_error)) throw { plain: record.result_error };
        if (cacheCovers(demo) && record.result) cached = record.result;
      }
      const answer = cached ?? (await analyzeDemo({ libraryId, filename: demo.filename, path: demo.path }, body));
      if (!isCurrent(index, req)) return { stale: true };

      setParsedMatches((prev) => {
        const list = prev.length === demos.length ? [...prev] : demos.map(() => null);
        list[index] = mergeAnalysisAnswer(list[index] ?? null, answer, demo);
        return list;
      });

      if (options.readCached) {
        if (index === latest.current.currentMatchIndex) setInlineProgress(null);
        return { ok: true };
      }

      const answerPlayers: Record<string, PlayerResult> = answer.players ?? {};
      setFreezeChoices((prev) => ({ ...prev, [index]: freezeChoiceFromAnswer(answerPlayers, players[0], demo) }));

      const allClips = Object.values(answerPlayers).flatMap((p) => p.clips);
      const meme = allClips.filter((c) => c.category === "meme_death").length;
      const regular = allClips.length - meme;
      const roundsValue = Object.values(answerPlayers)[0]?.match_meta?.total_rounds ?? demo.match_meta?.total_rounds;
      const rounds = typeof roundsValue === "number" ? roundsValue : "?";
      const playerLabel = players.length === 1 ? players[0] : tr("app.parseDonePlayerCount", { n: players.length });
      const text =
        meme > 0
          ? tr("app.parseDoneWithMeme", { fn: demo.filename, rounds, playerLabel, totalRegular: regular, totalMeme: meme })
          : tr("app.parseDone", { fn: demo.filename, rounds, playerLabel, totalRegular: regular });
      showResultText(index, text, Boolean(options.suppressProgressText));
      return { ok: true };
    } catch (error) {
      if (!isCurrent(index, req)) return { stale: true };
      const plain = isRecord(error) && nonBlank(error.plain) ? error.plain : null;
      const reason = plain ?? formatAnalysisError(error, tr);
      showResultText(index, tr("app.parseFail", { fn: demo.filename, msg: reason }), Boolean(options.suppressProgressText));
      return { ok: false, reason };
    } finally {
      req.finished = true;
      if (isCurrent(index, req)) {
        setParsingByIndex((s) => {
          const next = new Set(s);
          next.delete(index);
          return next;
        });
      }
    }
  }, []);

  const runAutoAnalysis = useCallback(
    async (demos: AnalysisDemo[], idsByIndex: Record<number, number> = {}, earlierFailures: FailureRecord[] = []) => {
      const { t: tr, openBatchError: openError } = deps.current;
      const gen = generation.current;
      const valid = () => workspaceRef.current === demos && generation.current === gen;
      const reasonOf = (r: FailureRecord) => formatAnalysisError(r, tr);

      const jobs: { index: number; players: string[] }[] = [];
      const skipped: FailureRecord[] = [];
      demos.forEach((demo, index) => {
        const roster = rosterPlayers(demo.players);
        if (roster.length === 0) {
          skipped.push({
            id: demo.id ?? `roster-${index}`,
            filename: nonBlank(demo.filename) ? demo.filename : `Demo ${index + 1}`,
            code: demo.inspection_error?.code ?? "DEMO_INSPECTION_FAILED",
          });
        } else if (!cacheCovers(demo)) {
          jobs.push({ index, players: roster });
        }
      });
      const failed: FailureRow[] = [...failureRows(earlierFailures, "analysis", reasonOf), ...failureRows(skipped, "analysis", reasonOf)];

      if (jobs.length === 0) {
        setInlineProgress(failed.length > 0 ? { active: false, text: tr("app.autoParseNoUsable") } : null);
        if (failed.length > 0) openError(failed, "analysis");
        return;
      }

      const total = jobs.length + failed.length;
      let done = failed.length;
      let succeeded = 0;
      const playerCount = jobs.reduce((n, j) => n + j.players.length, 0);
      const active: string[] = [];
      const failedCount = () => failed.length;
      const detail = () =>
        tr("app.autoParseProgressDetail", {
          done,
          total,
          failed: failedCount(),
          active: active.length > 0 ? active.join("、") : tr("app.autoParsePreparing"),
        });
      setInlineProgress({ active: true, text: tr("app.autoParseStart", { demos: total, players: playerCount }) });

      let next = 0;
      const worker = async () => {
        while (next < jobs.length) {
          const job = jobs[next];
          next += 1;
          const name = nonBlank(demos[job.index]?.filename) ? demos[job.index].filename : `Demo ${job.index + 1}`;
          active.push(name);
          if (valid()) setInlineProgress({ active: true, text: detail() });
          const result = await analyseOne(job.index, job.players, { demos, libraryDemoIdsByIndex: idsByIndex, suppressProgressText: true });
          active.splice(active.indexOf(name), 1);
          if (!valid()) return;
          done += 1;
          if ("ok" in result && result.ok) succeeded += 1;
          else {
            const reason = "reason" in result ? result.reason : tr("api.err.demoAnalysisFailed");
            failed.push({ id: demos[job.index]?.id ?? `analysis-${job.index}`, filename: name, reason });
          }
          if (done < total) setInlineProgress({ active: true, text: detail() });
          else
            setInlineProgress({
              active: false,
              text:
                failed.length === 0
                  ? tr("app.autoParseDone", { demos: succeeded, players: playerCount })
                  : tr("app.autoParsePartial", { succeeded, failed: failed.length }),
            });
        }
      };
      await Promise.all(Array.from({ length: Math.min(AUTO_ANALYSIS_WORKERS, jobs.length) }, worker));
      if (valid() && failed.length > 0) openError(failed, "analysis");
    },
    [analyseOne],
  );

  const loadLibraryRecords = useCallback(
    (records: AnalysisDemo[], idsByIndex: Record<number, number>) => {
      const parsed = records.map((r) => parsedEntryFromRecord(r));
      const players: Record<number, string[]> = {};
      const freeze: Record<number, FreezeChoice | null> = {};
      records.forEach((r, i) => {
        players[i] = selectedPlayersOfRecord(r);
        freeze[i] = freezeChoiceOfRecord(r);
      });
      replaceWorkspace(records, parsed, idsByIndex, players, freeze);
      deps.current.setProgressText("");
      deps.current.navigate("/analysis");
    },
    [replaceWorkspace],
  );

  const handleUpload = useCallback(
    async (items: (string | File)[]) => {
      const { t: tr, setProgressText: progress, openBatchError: openError } = deps.current;
      if (!items || items.length === 0) return;
      progress(tr("app.uploadingDemo"), { loading: true });
      setParsing(true);
      try {
        const allPaths = items.every((i) => typeof i === "string");
        const answer = allPaths ? await openLocalDemos(items as string[]) : await uploadDemos(items.filter((i): i is File => typeof i !== "string"));
        const reasonOf = (r: FailureRecord) => formatAnalysisError(r, tr);
        if (answer.uploads.length === 0) {
          const failedRows = failureRows(answer.failed, "upload", reasonOf);
          setInlineProgress({ active: false, text: tr("app.autoParseNoUsable") });
          progress(tr("app.autoParseNoUsable"), { isError: true });
          if (failedRows.length > 0) openError(failedRows, "analysis");
          return;
        }
        const players: Record<number, string[]> = {};
        answer.uploads.forEach((d, i) => (players[i] = rosterPlayers(d.players)));
        replaceWorkspace(answer.uploads, answer.uploads.map(() => null), {}, players, {});
        setInlineProgress({
          active: false,
          text: answer.uploads.length > 1 ? tr("app.uploadDoneMulti", { n: answer.uploads.length }) : tr("app.uploadDoneSingle"),
        });
        progress("");
        deps.current.navigate("/analysis");
        void runAutoAnalysis(answer.uploads, {}, answer.failed);
      } catch (error) {
        progress(tr("app.uploadFail", { msg: formatAnalysisError(error, tr) }), { isError: true });
      } finally {
        setParsing(false);
      }
    },
    [replaceWorkspace, runAutoAnalysis],
  );

  const handleParse = useCallback(() => analyseOne(latest.current.currentMatchIndex, null), [analyseOne]);

  const handleResetDemo = useCallback(() => {
    replaceWorkspace([], [], {}, {}, {});
    workspaceRef.current = null;
    setUploadedDemos(null);
    deps.current.setProgressText("");
    generation.current += 1;
    parseRegister.current.clear();
    reviewRegister.current.clear();
    setAiReviewingPlayers(new Set());
    setParsingByIndex(new Set());
    setInlineProgress(null);
  }, [replaceWorkspace]);

  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  // Cached analyses are read when the current demo has a valid index but no parsed entry.
  useEffect(() => {
    const demos = uploadedDemos;
    if (!demos) return;
    const demo = demos[currentMatchIndex];
    if (!demo || !isRecord(demo.analysis_index) || parsedMatches[currentMatchIndex] || !cacheCovers(demo)) return;
    const running = parseRegister.current.get(currentMatchIndex);
    if (running && !running.finished && running.demos === demos && running.generation === generation.current) return;
    void analyseOne(currentMatchIndex, rosterPlayers(demo.players), { readCached: true });
  }, [currentMatchIndex, uploadedDemos, parsedMatches, analyseOne]);

  const ensurePlayerAiReview = useCallback(
    async (player: string, index: number = latest.current.currentMatchIndex): Promise<boolean> => {
      const { t: tr, localeSetting: locale, setProgressText: progress } = deps.current;
      const entry = latest.current.parsedMatches[index]?.players?.[player];
      if (!aiMode || !nonBlank(player) || !entry || !Array.isArray(entry.clips) || entry.clips.length === 0) return false;
      const reviewed =
        entry.ai_reviewed ||
        entry.clips.some((c) => c.ai_score !== undefined && c.ai_score !== null) ||
        nonBlank(entry.ai_commentary) ||
        nonBlank(entry.ai_comment);
      if (reviewed) return true;
      const key = `${index}:${player}`;
      const running = reviewRegister.current.get(key);
      if (running && running.demos === workspaceRef.current && running.entry === entry) return false;
      const req = { demos: workspaceRef.current, generation: generation.current, entry };
      reviewRegister.current.set(key, req);
      setAiReviewingPlayers((s) => new Set(s).add(key));
      const stillCurrent = () => reviewRegister.current.get(key) === req && workspaceRef.current === req.demos && generation.current === req.generation;
      try {
        const clips = await reviewClips(entry.clips, entry.match_meta ?? {}, locale());
        if (!stillCurrent()) return false;
        if (latest.current.parsedMatches[index]?.players?.[player] !== entry) return false;
        setParsedMatches((prev) => {
          const match = prev[index];
          if (!match || match.players[player] !== entry) return prev;
          const list = [...prev];
          list[index] = { ...match, players: { ...match.players, [player]: { ...entry, clips: withClientIds(clips ?? entry.clips), ai_reviewed: true } } };
          return list;
        });
        return true;
      } catch (error) {
        if (stillCurrent()) {
          progress(tr("app.aiReviewFailed", { message: formatApiError(error, tr, tr("common.requestFail")) }), { isError: true });
        }
        return false;
      } finally {
        if (reviewRegister.current.get(key) === req) reviewRegister.current.delete(key);
        setAiReviewingPlayers((s) => {
          const next = new Set(s);
          next.delete(key);
          return next;
        });
      }
    },
    [aiMode],
  );

  // Housekeeping of the current index.
  useEffect(() => {
    if (uploadedDemos && currentMatchIndex >= uploadedDemos.length && currentMatchIndex !== 0) setCurrentMatchIndex(0);
  }, [uploadedDemos, currentMatchIndex]);

  const demos = uploadedDemos ?? [];
  const currentDemo = demos[currentMatchIndex] ?? null;
  const currentParsed = parsedMatches[currentMatchIndex] ?? null;
  const parsedPlayerNames = currentParsed ? Object.keys(currentParsed.players) : [];
  const roster = rosterPlayers(currentDemo?.players);
  const candidates = roster.length > 0 ? roster : parsedPlayerNames;
  const storedTab = activePlayerTabs[currentMatchIndex];
  const currentActivePlayer = storedTab && candidates.includes(storedTab) ? storedTab : candidates[0] ?? "";
  const activeEntry = currentParsed?.players?.[currentActivePlayer];
  const clips = activeEntry?.clips ?? [];
  const matchMeta = (activeEntry?.match_meta ?? currentDemo?.match_meta ?? null) as Record<string, unknown> | null;

  useEffect(() => {
    setSelectedClientClipUids(new Set());
  }, [currentMatchIndex, currentActivePlayer]);

  const freezeToDeathDraft = freezeChoices[currentMatchIndex] ?? { picked: [] };
  useEffect(() => {
    if (freezeToDeathDraft.picked.length > 0) return;
    const freezeClip = clips.find((c) => isFreezeToDeathClip(c));
    const uid = freezeClip?.client_clip_uid;
    if (typeof uid === "string" && selectedClientClipUids.has(uid)) {
      setSelectedClientClipUids((s) => {
        const next = new Set(s);
        next.delete(uid);
        return next;
      });
    }
  }, [clips, freezeToDeathDraft, selectedClientClipUids]);

  const setFreezeToDeathDraft = useCallback(
    (draft: FreezeChoice) => setFreezeChoices((prev) => ({ ...prev, [latest.current.currentMatchIndex]: { picked: [...(draft?.picked ?? [])] } })),
    [],
  );

  const matchTabsData = useMemo(
    () =>
      demos.map((demo, i) => {
        const entry = parsedMatches[i];
        const firstPlayer = entry ? Object.values(entry.players)[0] : undefined;
        return {
          filename: demo.filename,
          demo_filename: entry?.demo_filename ?? demo.filename,
          match_meta: firstPlayer?.match_meta ?? demo.match_meta ?? null,
          parsed: Boolean(entry),
        };
      }),
    [demos, parsedMatches],
  );

  const metaRounds = (m: unknown) => (isRecord(m) && typeof m.total_rounds === "number" ? m.total_rounds : undefined);
  const roundMontageMaxRounds = Math.max(1, metaRounds(matchMeta) ?? metaRounds(currentDemo?.match_meta) ?? 24);

  const setActivePlayerTab = useCallback(
    (player: string) => setActivePlayerTabs((prev) => ({ ...prev, [latest.current.currentMatchIndex]: player })),
    [],
  );

  return {
    uploadedDemos,
    parsedMatches,
    hasDemos: demos.length > 0,
    parsing,
    parsingByIndex,
    anyDemoParsing: parsing || parsingByIndex.size > 0,
    analysisInlineProgress,
    handleUpload,
    handleParse,
    ensurePlayerAiReview,
    aiReviewingPlayers,
    handleResetDemo,
    currentMatchIndex,
    setCurrentMatchIndex,
    matchTabsData,
    currentParsed,
    currentFilename: currentDemo?.filename ?? "",
    players: currentDemo?.players ?? [],
    parsedPlayerNames,
    currentActivePlayer,
    activePlayerTabs,
    setActivePlayerTabs,
    setActivePlayerTab,
    selectedPlayersList: selectedPlayers[currentMatchIndex] ?? [],
    setSelectedPlayers,
    matchMeta,
    analysisWorkspace: currentParsed?.analysis_workspace ?? null,
    clips,
    timeline: activeEntry?.timeline ?? null,
    roundTimeline: activeEntry?.round_timeline ?? null,
    roundMontageMaxRounds,
    freezeToDeathDraft,
    setFreezeToDeathDraft,
    selectedClientClipUids,
    setSelectedClientClipUids,
    libraryIdsByIndex: libraryIds,
    loadLibraryRecords,
    runAutoAnalysis,
  };
}

export type AnalysisWorkflowState = ReturnType<typeof useAnalysisWorkflow>;
