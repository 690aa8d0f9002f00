// The analysis page's cosmetics tab: the items the selected player used, per team, and the
// custom plan that replaces them in the demo the game records.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import "./cosmetics-view.css";
import { desktopBridge } from "../../../lib/desktop-bridge";
import { useT } from "../../../lib/i18n/use-t";
import { CATALOG } from "../../../lib/item-catalog/catalog-data";
import { defaultLoadout, displayLabel, wearTierImage } from "../../../lib/item-catalog/catalog";
import { firstScheme, schemeSelectionFor, type WorkshopScheme } from "../../../lib/item-catalog/scheme-storage";
import { launchInspect } from "../../../lib/inspect/inspect-link";
import { appInspectLaunchers, clipboardWriter } from "../../../lib/inspect/launch-via-backend";
import {
  customNameOf, isBomb, isCustomizable, itemIdText, observedOn, originalSnapshot, restoreEntry, slotKey, teamLoadout, withoutRestoreFlags, type Item, type Side,
} from "../lib/cosmetic-items";
import { LOADOUT_KEYS, normaliseLoadout, originalsFromPlan, replacementsFromPlan, sameLoadout, saveErrorKey } from "../lib/custom-plan";
import { loadCustomPlan, saveCustomPlan } from "../lib/plan-api";
import { HoverCard } from "./hover-card";
import { ItemInfoDialog } from "./item-info-dialog";
import { itemViewerUrl } from "../../../lib/inspect/inspect-link";
import { SaveProgressOverlay, SaveResultDialog, type ResultEntry } from "./save-dialogs";
import { SkinPicker } from "./skin-picker";
import { isRecord } from "../../../lib/api/narrow";
import { DcModal } from "./dc-modal";

export interface CosmeticsViewProps {
  workspace: Record<string, unknown> | null;
  selectedPlayer: unknown;
  locale: "zh" | "en";
  onlineAssetsEnabled: boolean;
  demoId: number | string | null;
  avatarUrl?: string;
}

const STEAM_ID = /^\d{15,20}$/;
type Message = { text: string; tone: "info" | "ok" | "error" } | null;

function playerOf(workspace: Record<string, unknown> | null, selected: unknown): { player: Item | null; steamid: string } {
  const players = Array.isArray(workspace?.players) ? (workspace!.players as Item[]) : isRecord(workspace?.players) ? (Object.values(workspace!.players) as Item[]) : [];
  const key = isRecord(selected) ? String(selected.player_key ?? selected.key ?? "") : String(selected ?? "");
  const name = isRecord(selected) ? String(selected.name ?? "") : String(selected ?? "");
  const player = players.find((p) => p.player_key === key) ?? players.find((p) => typeof p.name === "string" && p.name.toLowerCase() === name.toLowerCase()) ?? null;
  const candidates = [player?.steamid64, player?.steam_id64, isRecord(selected) ? selected.steamid64 : undefined, key.replace(/^steamid:/, "")];
  const steamid = candidates.map((c) => (c === undefined || c === null ? "" : String(c))).find((c) => STEAM_ID.test(c)) ?? "";
  return { player, steamid };
}

function itemsOf(workspace: Record<string, unknown> | null, steamid: string): Item[] {
  const cosmetics = isRecord(workspace?.cosmetics) ? workspace!.cosmetics : {};
  const players = isRecord(cosmetics.players) ? cosmetics.players : {};
  const entry = players[steamid];
  const list = Array.isArray(entry) ? entry : isRecord(entry) && Array.isArray(entry.items) ? entry.items : [];
  return list.filter(isRecord) as Item[];
}

const AGENTS = (team: Side) => {
  const seen = new Set<number>();
  return CATALOG.filter((r) => r.type === "agent" && r.teams === (team === "t" ? 0 : 1) && !seen.has(r.def) && seen.add(r.def));
};
const MUSIC_KITS = (() => {
  const seen = new Set<number>();
  return CATALOG.filter((r) => r.type === "musickit" && r.index > 0 && !seen.has(r.index) && seen.add(r.index));
})();

export function CosmeticsView({ workspace, selectedPlayer, locale, onlineAssetsEnabled, demoId }: CosmeticsViewProps) {
  const t = useT();
  const { steamid } = playerOf(workspace, selectedPlayer);
  const all = useMemo(() => itemsOf(workspace, steamid), [workspace, steamid]);
  const items = useMemo(() => all.filter((i) => i.type !== "agent" && i.type !== "musickit" && !isBomb(i)), [all]);
  const teams = useMemo(() => {
    const out: Record<Side, Item[]> = { t: [], ct: [] };
    for (const side of ["t", "ct"] as Side[]) out[side] = teamLoadout(defaultLoadout(CATALOG, side), items.filter((i) => observedOn(i, side)), locale);
    return out;
  }, [items, locale]);

  const [mode, setMode] = useState<"browse" | "custom">("browse");
  const [local, setLocal] = useState<Record<string, Item>>({});
  const [saved, setSaved] = useState<Record<string, Item>>({});
  const [originals, setOriginals] = useState<Record<string, Item>>({});
  const [savedOriginals, setSavedOriginals] = useState<Record<string, Item>>({});
  const [loadout, setLoadout] = useState<Record<string, number>>({});
  const [savedLoadout, setSavedLoadout] = useState<Record<string, number>>({});
  const [, setLoadoutOriginals] = useState<Record<string, unknown>>({});
  const [scheme, setScheme] = useState<WorkshopScheme | null>(null);
  const [saving, setSaving] = useState(false);
  const [operations, setOperations] = useState<string[]>([]);
  const [result, setResult] = useState<{ succeeded: ResultEntry[]; failed: ResultEntry[] } | null>(null);
  const [message, setMessage] = useState<Message>(null);
  const [picker, setPicker] = useState<{ item: Item; team: Side } | null>(null);
  const [info, setInfo] = useState<{ item: Item; original: Item | null } | null>(null);
  const [hover, setHover] = useState<{ item: Item; anchor: DOMRect } | null>(null);
  const [viewer3d, setViewer3d] = useState<Item | null>(null);
  const closeHover = useCallback(() => setHover(null), []);
  const current = useRef({ demoId, steamid });
  current.current = { demoId, steamid };

  useEffect(() => {
    setMode("browse");
    setLocal({});
    setSaved({});
    setOriginals({});
    setSavedOriginals({});
    setLoadout({});
    setSavedLoadout({});
    setMessage(null);
    if (demoId === null || demoId === undefined || !steamid) return;
    let alive = true;
    loadCustomPlan(demoId, steamid).then(
      ({ plan, applied }) => {
        if (!alive) return;
        const shown = [...teams.t, ...teams.ct];
        const replacements = replacementsFromPlan(plan, shown) ?? {};
        const origs = originalsFromPlan(plan, shown);
        const lo = normaliseLoadout(plan?.player_loadout);
        setLocal(replacements);
        setOriginals(origs);
        setSavedOriginals(origs);
        setLoadout(lo);
        setLoadoutOriginals(isRecord(plan?.player_loadout_originals) ? plan!.player_loadout_originals : {});
        if (plan && !applied) {
          setSaved({});
          setSavedLoadout({});
          setMessage({ text: t("analysis.cosmetics.planNeedsReapply"), tone: "info" });
        } else {
          setSaved(replacements);
          setSavedLoadout(lo);
        }
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
    // the plan is read again when demo, player or items change
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [demoId, steamid, items]);

  const writeClipboard = useMemo(() => clipboardWriter(desktopBridge), []);
  const inspect = useCallback(
    async (item: Item) => {
      try {
        const outcome = await launchInspect(item, appInspectLaunchers(desktopBridge, writeClipboard));
        setMessage({ text: t(outcome.status === "launched" ? "analysis.cosmetics.inspectLaunched" : "analysis.cosmetics.inspectCommandCopied"), tone: "ok" });
        window.setTimeout(() => setMessage((m) => (m?.tone === "ok" ? null : m)), 2500);
      } catch (error) {
        console.error("Failed to launch CS2 inspect", error);
        setMessage({ text: t("analysis.cosmetics.inspectFailed", { message: (error as Error)?.message ?? "" }), tone: "error" });
      }
    },
    [t, writeClipboard],
  );

  if (!steamid) {
    return (
      <div className="dc-empty" data-testid="dc-pick-player">
        <div className="strong">{t("analysis.cosmetics.pickPlayer")}</div>
        <div className="hint">{t("analysis.cosmetics.pickPlayerHint")}</div>
      </div>
    );
  }

  const shownItem = (item: Item, team: Side) => {
    const r = local[slotKey(item, team)];
    return r && !r.restore ? { ...item, ...r } : r?.restore ? { ...item, ...r } : item;
  };
  // Unsaved: the working replacements differ from the saved ones, or the loadout does.
  const dirty = JSON.stringify(local) !== JSON.stringify(saved) || !sameLoadout(loadout, savedLoadout);
  const canSave = demoId !== null && demoId !== undefined && !saving;

  const confirmPick = (replacement: Item) => {
    if (!picker) return;
    const key = slotKey(picker.item, picker.team);
    const existing = local[key];
    setOriginals((o) => {
      if (o[key]) return o;
      if (existing && !existing.restore && existing.paint_index === picker.item.paint_index && existing.def_index === picker.item.def_index) return o;
      return { ...o, [key]: originalSnapshot(picker.item, picker.team) };
    });
    setLocal((l) => ({ ...l, [key]: replacement }));
    setPicker(null);
  };

  const clear = (item: Item, team: Side) => {
    const key = slotKey(item, team);
    setLocal((l) => {
      const next = { ...l };
      if (originals[key]) next[key] = restoreEntry(originals[key]);
      else delete next[key];
      return next;
    });
  };

  const applyScheme = () => {
    if (!scheme) {
      setMessage({ text: t("analysis.cosmetics.workshopSchemeUnavailable"), tone: "error" });
      return;
    }
    const replacements: Record<string, Item> = {};
    const origs: Record<string, Item> = { ...originals };
    for (const side of ["t", "ct"] as Side[]) {
      for (const item of teams[side]) {
        if (!isCustomizable(item)) continue;
        const selection = schemeSelectionFor(scheme, side, item);
        if (!selection) continue;
        const key = slotKey(item, side);
        replacements[key] = selection;
        origs[key] ??= originalSnapshot(item, side);
      }
    }
    if (Object.keys(replacements).length === 0) {
      setMessage({ text: t("analysis.cosmetics.workshopSchemeNoMatch"), tone: "error" });
      return;
    }
    setLocal(replacements);
    setOriginals(origs);
    void save(replacements, origs);
  };

  const nameOf = (entry: Item | undefined) => (entry ? displayLabel(entry, locale) : "");
  const save = async (replacements = local, origs = originals) => {
    if (demoId === null || demoId === undefined) return;
    const target = { demoId, steamid };
    const loadoutChanged = !sameLoadout(loadout, savedLoadout);
    const allItems = [...teams.t, ...teams.ct];
    const itemFor = (key: string) => allItems.find((i) => slotKey(i, "t") === key || slotKey(i, "ct") === key);
    const ops = Object.entries(replacements).filter(([key, r]) => JSON.stringify(saved[key]) !== JSON.stringify(r)).map(([key, r]) => `${nameOf(origs[key] ?? itemFor(key))} → ${nameOf(r)}`);
    if (loadoutChanged) for (const k of LOADOUT_KEYS) if (loadout[k] !== savedLoadout[k]) ops.push(`${t(`analysis.cosmetics.${LOADOUT_LABEL[k]}`)} · ${locale === "en" ? "Original demo setting" : "Demo 原设置"} → ${loadout[k] ?? (locale === "en" ? "Original demo setting" : "Demo 原设置")}`);
    setOperations(ops);
    setSaving(true);
    setMessage({ text: t("analysis.cosmetics.savingPlan"), tone: "info" });
    try {
      const answer = await saveCustomPlan(demoId, {
        steamid,
        replacements: withoutRestoreFlags(replacements),
        originals: origs,
        ...(loadoutChanged ? { player_loadout: loadout } : {}),
      });
      if (current.current.demoId !== target.demoId || current.current.steamid !== target.steamid) return;
      const label = (e: Record<string, unknown>) => {
        const key = String(e.slot_key ?? "");
        const local = locale === "en" ? "_en" : "_zh";
        const original = (e[`original_name${local}`] as string) || (e[`name${local}`] as string) || nameOf(origs[key] ?? itemFor(key) ?? allItems.find((i) => itemIdText(i.item_id) === String(e.item_id64 ?? "") && String(e.item_id64) !== "0") ?? (String(e.item_id64) === "0" ? allItems.find((i) => i.def_index === e.definition_index) : undefined));
        const replacement = (e[`replacement_name${local}`] as string) || nameOf(replacements[key]);
        return replacement ? `${original} → ${replacement}` : original;
      };
      const succeeded: ResultEntry[] = answer.succeeded.map((e) => ({ label: label(e) }));
      const failed: ResultEntry[] = answer.failed.map((e) => ({ label: label(e), error: typeof e.error === "string" ? e.error : undefined }));
      if (answer.ok && loadoutChanged) for (const k of LOADOUT_KEYS) if (loadout[k] !== savedLoadout[k]) succeeded.push({ label: t(`analysis.cosmetics.${LOADOUT_LABEL[k]}`) });
      if (succeeded.length || failed.length) setResult({ succeeded, failed });
      if (answer.ok) {
        const shown = [...teams.t, ...teams.ct];
        const savedNow = replacementsFromPlan(answer.plan, shown) ?? {};
        const savedOrigs = { ...origs, ...originalsFromPlan(answer.plan, shown) };
        const lo = normaliseLoadout(answer.plan?.player_loadout ?? loadout);
        setSaved(savedNow);
        setSavedOriginals(savedOrigs);
        setSavedLoadout(lo);
        if (answer.failed.length) {
          const failedKeys = new Set(answer.failed.map((e) => String(e.slot_key ?? "")));
          setLocal({ ...savedNow, ...Object.fromEntries(Object.entries(replacements).filter(([k]) => failedKeys.has(k))) });
          setOriginals(Object.fromEntries(Object.entries(origs).filter(([k]) => failedKeys.has(k) || savedOrigs[k])));
          setMessage({ text: t("analysis.cosmetics.savePartial"), tone: "info" });
        } else {
          setLocal(savedNow);
          setMessage({ text: t("analysis.cosmetics.saveSuccess"), tone: "ok" });
          setMode("browse");
        }
      } else {
        setMessage({ text: t(saveErrorKey(answer.error_code)), tone: "error" });
      }
    } catch (error) {
      setMessage({ text: (error as Error)?.message || t("analysis.cosmetics.saveFailed"), tone: "error" });
    } finally {
      setSaving(false);
    }
  };

  const card = (item: Item, team: Side) => {
    const key = slotKey(item, team);
    const shown = shownItem(item, team);
    const replaced = Boolean(local[key] && !local[key].restore);
    const image = onlineAssetsEnabled ? wearTierImage(shown.image_url, shown.paint_wear, shown) : "";
    const name = customNameOf(item);
    const customizable = mode === "custom" && isCustomizable(item);
    return (
      <div key={key} className={`dc-card ${replaced ? "dc-card-replaced" : ""}`} style={{ borderTopColor: String(shown.rarity ?? "") }} data-slot={key} data-testid="dc-card">
        <button
          type="button"
          className="dc-card-main"
          onMouseEnter={(e) => mode === "browse" && setHover({ item: shown, anchor: e.currentTarget.getBoundingClientRect() })}
          onMouseLeave={closeHover}
          onClick={() => (customizable ? setPicker({ item, team }) : mode === "browse" ? setInfo({ item: shown, original: local[key] || saved[key] ? originals[key] ?? savedOriginals[key] ?? null : null }) : undefined)}>
          <div className="dc-card-image">{image ? <img src={image} alt="" loading="lazy" /> : <span>{displayLabel(shown, locale).slice(0, 2)}</span>}</div>
          <div className="dc-card-label" title={displayLabel(shown, locale)}>
            {displayLabel(shown, locale)}
          </div>
          {name && <div className="hint">“{name}”</div>}
          {replaced && <span className="count-chip">{t("analysis.cosmetics.replaced")}</span>}
        </button>
        {mode === "custom" && local[key] && !local[key].restore && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => clear(item, team)}>
            {t("analysis.cosmetics.clearReplacement")}
          </button>
        )}
      </div>
    );
  };

  return (
    <div className="dc-view" data-testid="cosmetics-view">
      <div className="toolbar dc-toolbar">
        {mode === "browse" ? (
          <button
            type="button"
            className="btn btn-primary btn-sm"
            onClick={() => {
              setScheme(firstScheme());
              setMode("custom");
            }}
          >
            {t("analysis.cosmetics.customize")}
          </button>
        ) : (
          <>
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              onClick={() => {
                setLocal({ ...saved });
                setLoadout({ ...savedLoadout });
                setOriginals({ ...savedOriginals });
                setMode("browse");
              }}
            >
              {t("analysis.cosmetics.cancelCustomize")}
            </button>
            <button type="button" className="btn btn-secondary btn-sm" onClick={applyScheme} disabled={saving}>
              {t("analysis.cosmetics.applyScheme")}
            </button>
          </>
        )}
        <button type="button" className="btn btn-primary btn-sm" disabled={!canSave || !dirty} onClick={() => void save()} data-testid="dc-save">
          {t("analysis.cosmetics.savePlan")}
        </button>
      </div>
      {message && (
        <div className={`dc-message dc-message-${message.tone}`} role="status" data-testid="dc-message">
          {message.text}
        </div>
      )}
      {(["t", "ct"] as Side[]).map((side) => (
        <section key={side} className="dc-team" data-team={side}>
          <h3 className="dc-team-title">{side.toUpperCase()}</h3>
          <div className="dc-grid">{teams[side].map((item) => card(item, side))}</div>
        </section>
      ))}
      {mode === "custom" && (
        <section className="dc-team" data-testid="dc-loadout">
          <h3 className="dc-team-title">{t("analysis.cosmetics.loadoutTitle")}</h3>
          <div className="dc-loadout">
            {LOADOUT_KEYS.map((k) => {
              const side: Side = k.endsWith("_ct") ? "ct" : "t";
              const options = k.startsWith("agent") ? AGENTS(side).map((r) => ({ value: r.def, label: locale === "zh" ? r.nameZh || r.nameEn : r.nameEn })) : MUSIC_KITS.map((r) => ({ value: r.index, label: locale === "zh" ? r.nameZh || r.nameEn : r.nameEn }));
              return (
                <label key={k} className="field">
                  {t(`analysis.cosmetics.${LOADOUT_LABEL[k]}`)}
                  <select
                    value={loadout[k] ?? ""}
                    onChange={(e) =>
                      setLoadout((l) => {
                        const next = { ...l };
                        if (e.target.value === "") delete next[k];
                        else next[k] = Number(e.target.value);
                        return next;
                      })
                    }
                  >
                    <option value="">{locale === "en" ? "Use original demo setting" : "沿用 Demo 原设置"}</option>
                    {options.map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.label}
                      </option>
                    ))}
                  </select>
                </label>
              );
            })}
          </div>
        </section>
      )}
      {picker && <SkinPicker source={shownItem(picker.item, picker.team)} locale={locale} t={t} onConfirm={confirmPick} onInspect={(i) => void inspect(i)} onOpen3d={onlineAssetsEnabled ? setViewer3d : null} onClose={() => setPicker(null)} />}
      {hover && <HoverCard item={hover.item} anchor={hover.anchor} t={t} onClose={closeHover} />}
      {viewer3d && (
        <DcModal title={displayLabel(viewer3d, locale)} onClose={() => setViewer3d(null)} closeLabel={t("common.close")} maxWidth={920} testId="dc-viewer">
          <iframe className="dc-viewer" src={itemViewerUrl(viewer3d)} title={displayLabel(viewer3d, locale)} />
        </DcModal>
      )}
      {info && <ItemInfoDialog item={info.item} original={info.original} locale={locale} t={t} online={onlineAssetsEnabled} onInspect={(i) => void inspect(i)} onClose={() => setInfo(null)} />}
      {saving && <SaveProgressOverlay t={t} operations={operations} />}
      {result && <SaveResultDialog t={t} succeeded={result.succeeded} failed={result.failed} onClose={() => setResult(null)} />}
    </div>
  );
}

const LOADOUT_LABEL: Record<string, string> = { agent_t: "agentT", agent_ct: "agentCt", music_kit_t: "musicKitT", music_kit_ct: "musicKitCt" };

export default CosmeticsView;
