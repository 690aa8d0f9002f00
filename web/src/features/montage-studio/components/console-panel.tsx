// The right-hand console: music, intro and outro, players, radar cards, frame blending and export.
import { FolderOpen, Music, Upload } from "lucide-react";
import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { SharpenControl, TweenforgeEnableDialog } from "../../../components/ui/export";
import { backendOrigin } from "../../../lib/boot-env";
import { desktopBridge } from "../../../lib/desktop-bridge";
import { isImagePath } from "../../../lib/export";
import type { MontageStudio } from "../hooks/use-montage-studio";
import { radarImageUrl, radarStats } from "../lib/radar-stats";

const IMAGE_ACCEPT = "image/png,image/jpeg,image/webp,image/gif";
const AUDIO_EXT = /\.(mp3|wav|m4a|aac|flac|ogg)$/i;
const VISUAL_EXT = /\.(mp4|mov|mkv|webm|avi|m4v|png|jpe?g|webp|bmp|gif|tiff)$/i;

function MediaSlot({ studio, slot }: { studio: MontageStudio; slot: "bgm" | "intro" | "outro" }) {
  const { t } = studio;
  const [hint, setHint] = useState<string | null>(null);
  const value = slot === "bgm" ? studio.media.bgmPath : slot === "intro" ? studio.media.introPath : studio.media.outroPath;
  const set = slot === "bgm" ? studio.setMedia.bgmPath : slot === "intro" ? studio.setMedia.introPath : studio.setMedia.outroPath;
  const onDrop = (e: React.DragEvent) => {
    e.preventDefault();
    const file = e.dataTransfer.files?.[0];
    if (!file) return;
    const fits = slot === "bgm" ? AUDIO_EXT.test(file.name) : VISUAL_EXT.test(file.name);
    setHint(t(fits ? "montage.dropHintFits" : "montage.dropHintWrongType", { name: file.name }));
  };
  return (
    <div className="montage-field" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      <label>
        <span>{t(`montage.slot.${slot}`)}</span>
        <div className="montage-inline">
          <input value={value} placeholder={t("montage.pathPlaceholder")} onChange={(e) => set(e.target.value)} />
          <Button size="sm" variant="secondary" onClick={() => void studio.pickMedia(slot)}>
            {t("montage.browse")}
          </Button>
        </div>
      </label>
      {hint && <p className="montage-muted">{hint}</p>}
      {slot === "bgm" && (
        <div className="montage-inline">
          <label className="montage-inline">
            <Music size={13} aria-hidden />
            <input type="range" min={0} max={100} value={studio.media.bgmVolume} aria-label={t("montage.bgmVolume")} onChange={(e) => studio.setMedia.bgmVolume(Number(e.target.value))} />
            <span>{studio.media.bgmVolume}%</span>
          </label>
          <label className="montage-inline">
            <span>{t("montage.bgmStart")}</span>
            <input type="number" min={0} step={0.5} className="montage-number" value={studio.media.bgmStartSec} onChange={(e) => studio.setMedia.bgmStartSec(Number(e.target.value) || 0)} />
          </label>
        </div>
      )}
      {slot !== "bgm" && value.trim() && isImagePath(value) && (
        <label className="montage-inline">
          <span>{t("montage.imageSeconds")}</span>
          <input
            type="number"
            min={1}
            max={60}
            step={0.5}
            className="montage-number"
            value={slot === "intro" ? studio.media.introDuration : studio.media.outroDuration}
            onChange={(e) => (slot === "intro" ? studio.setMedia.introDuration : studio.setMedia.outroDuration)(Number(e.target.value))}
          />
        </label>
      )}
    </div>
  );
}

function RadarSection({ studio }: { studio: MontageStudio }) {
  const { t } = studio;
  return (
    <div className="montage-console-block">
      <div className="montage-console-title">
        <span>{t("radar.title")}</span>
        <label className="montage-inline">
          <input type="checkbox" checked={studio.radarEnabled} onChange={(e) => studio.setRadarEnabled(e.target.checked)} />
          <span>{t("radar.enabled")}</span>
        </label>
      </div>
      {!studio.radarCandidates.length && <p className="montage-muted">{t("radar.noCandidates")}</p>}
      {studio.radarCandidates.map((c) => {
        const key = String(c.key);
        const state = studio.radarCandidateState[key] ?? {};
        const s = radarStats(c.stats, state.rating);
        const portrait = radarImageUrl(state.portrait_url || state.portrait_path, backendOrigin);
        return (
          <div key={key} className="montage-radar-card" data-testid="radar-candidate">
            <div className="montage-inline">
              {portrait ? <img className="montage-avatar" src={portrait} alt="" /> : <span className="montage-avatar" />}
              <strong>{String(c.player_name || t("radar.unknownPlayer"))}</strong>
            </div>
            <dl className="montage-radar-stats">
              <dt>场均击杀</dt>
              <dd>{s.kpr ?? "—"}</dd>
              <dt>生存率</dt>
              <dd>{s.survival === null ? "—" : `${s.survival}%`}</dd>
              <dt>场均伤害</dt>
              <dd>{s.adr ?? "—"}</dd>
              <dt>团队贡献</dt>
              <dd>{s.kast === null ? "—" : `${s.kast}%`}</dd>
              <dt>多杀回合</dt>
              <dd>{s.multiKill}</dd>
              {s.rating !== null && (
                <>
                  <dt>综合评分</dt>
                  <dd>{s.rating}</dd>
                </>
              )}
            </dl>
            <div className="montage-inline">
              <label className="montage-inline">
                <span>{t("radar.rating")}</span>
                <input type="number" min={0} max={3} step={0.01} className="montage-number" value={state.rating ?? ""} onChange={(e) => studio.patchCandidateState(key, { rating: e.target.value === "" ? null : Number(e.target.value) })} />
              </label>
              <label className="montage-inline">
                <span>{t("radar.medianRating")}</span>
                <input type="number" min={0} max={3} step={0.01} className="montage-number" value={state.avg_rating ?? ""} onChange={(e) => studio.patchCandidateState(key, { avg_rating: e.target.value === "" ? null : Number(e.target.value) })} />
              </label>
            </div>
            <div className="montage-inline">
              <label className="btn btn-secondary btn-sm">
                <Upload size={13} aria-hidden /> {t("radar.uploadPortrait")}
                <input type="file" accept={IMAGE_ACCEPT} hidden onChange={(e) => e.target.files?.[0] && void studio.uploadPortrait(key, e.target.files[0])} />
              </label>
              <Button size="sm" variant="ghost" onClick={() => void studio.useSteamAvatar(c, typeof c.avatar_url === "string" ? c.avatar_url : null)}>
                {t("radar.useSteamAvatar")}
              </Button>
              <Button size="sm" variant="secondary" onClick={() => studio.insertRadarCard(c, "before")}>
                {t("radar.insertBefore")}
              </Button>
              <Button size="sm" variant="secondary" onClick={() => studio.insertRadarCard(c, "after")}>
                {t("radar.insertAfter")}
              </Button>
            </div>
          </div>
        );
      })}
    </div>
  );
}

export function ConsolePanel({ studio }: { studio: MontageStudio }) {
  const { t } = studio;
  const [confirmBlend, setConfirmBlend] = useState(false);
  const browseDir = async () => {
    if (!desktopBridge) return;
    const dir = await desktopBridge.chooseDirectory(studio.resolvedExportDir || undefined, t("montage.consoleExportDirBrowse")).catch(() => "");
    if (dir) {
      studio.typeExportDir(dir);
      void studio.persistExportDir(dir);
    }
  };
  return (
    <section className="montage-panel montage-console" aria-label={t("montage.consoleTitle")}>
      <header className="montage-panel-head">
        <h2>{t("montage.consoleTitle")}</h2>
      </header>
      <div className="montage-console-block">
        <MediaSlot studio={studio} slot="bgm" />
        <MediaSlot studio={studio} slot="intro" />
        <MediaSlot studio={studio} slot="outro" />
      </div>
      <div className="montage-console-block">
        <div className="montage-console-title">
          <span>{t("montage.playersTitle")}</span>
          <label className="montage-inline">
            <input type="checkbox" checked={studio.nameCardsEnabled} onChange={(e) => studio.setNameCardsEnabled(e.target.checked)} />
            <span>{t("montage.nameCards")}</span>
          </label>
        </div>
        {!studio.players.length && <p className="montage-muted">{t("montage.playersEmpty")}</p>}
        {studio.players.map((p) => {
          const avatar = studio.playerAvatars[p.player_key];
          return (
            <div key={p.player_key} className="montage-inline montage-player" data-testid="montage-player">
              {avatar?.avatar_url ? <img className="montage-avatar" src={avatar.avatar_url} alt="" /> : <span className="montage-avatar" />}
              <span className="montage-card-title">{p.display_name}</span>
              <span className="montage-muted">×{p.segment_count}</span>
              <label className="btn btn-ghost btn-sm">
                <Upload size={13} aria-hidden /> {t("montage.uploadAvatar")}
                <input type="file" accept={IMAGE_ACCEPT} hidden onChange={(e) => e.target.files?.[0] && void studio.uploadAvatar(p.player_key, e.target.files[0])} />
              </label>
            </div>
          );
        })}
      </div>
      <RadarSection studio={studio} />
      <div className="montage-console-block">
        <div className="montage-console-title">
          <span>{t("montage.blendTitle")}</span>
        </div>
        <label className="montage-inline">
          <input
            type="checkbox"
            checked={studio.tweenforgeEnabled}
            disabled={!studio.tweenforgeAllowed}
            onChange={(e) => (e.target.checked ? setConfirmBlend(true) : studio.setTweenforgeEnabled(false))}
            data-testid="tweenforge-toggle"
          />
          <span>{t("montage.tweenforgeToggle")}</span>
        </label>
        {studio.tweenforgeBlockReason && <p className="montage-muted" data-testid="tweenforge-reason">{t(studio.tweenforgeBlockReason)}</p>}
        <SharpenControl t={t} available={studio.ffmpeg.sharpenAvailable} legacy={studio.ffmpeg.legacySharpen} enabled={studio.sharpenEnabled} amount={studio.sharpenAmount} onChange={studio.setSharpen} />
      </div>
      <div className="montage-console-block">
        <label className="montage-field">
          <span>{t("montage.consoleExportDir")}</span>
          <div className="montage-inline">
            <input
              value={studio.exportDir}
              placeholder={studio.resolvedExportDir || t("montage.consoleExportDirPlaceholder")}
              onChange={(e) => studio.typeExportDir(e.target.value)}
              onBlur={(e) => void studio.persistExportDir(e.target.value)}
              data-testid="export-dir"
            />
            {desktopBridge && (
              <Button size="sm" variant="secondary" onClick={() => void browseDir()} aria-label={t("montage.consoleExportDirBrowse")}>
                <FolderOpen size={14} />
              </Button>
            )}
          </div>
        </label>
        <label className="montage-field">
          <span>{t("montage.consoleFilename")}</span>
          <input value={studio.outputFilename} onChange={(e) => studio.setOutputFilename(e.target.value)} data-testid="export-filename" />
        </label>
        {studio.outputPath && <p className="montage-path" data-testid="export-path">{studio.outputPath}</p>}
        <Button onClick={() => void studio.startExport()} disabled={studio.exporting} data-testid="montage-export">
          {studio.exporting ? t("montage.exporting") : t("montage.exportButton")}
        </Button>
      </div>
      <TweenforgeEnableDialog
        open={confirmBlend}
        onCancel={() => setConfirmBlend(false)}
        onConfirm={() => {
          setConfirmBlend(false);
          studio.setTweenforgeEnabled(true);
        }}
      />
    </section>
  );
}
