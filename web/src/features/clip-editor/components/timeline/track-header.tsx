// The header cell of a timeline row: type icon, label and the row's buttons.
import { ArrowDown, ArrowUp, AudioLines, Eye, EyeOff, Film, Lock, Trash2, Type, Unlock, Volume2, VolumeX } from "lucide-react";
import type { MouseEvent } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import type { TimelineRow } from "../../lib/timeline-layout";
import { editorStore } from "../../stores/use-editor-store";

export function TrackHeader({ row, selected }: { row: TimelineRow; selected: boolean }) {
  const t = useT();
  const s = () => editorStore.getState();
  const select = () => (row.type === "overlay" ? s().selectOverlayTrack(row.id) : s().selectTrack(row.id));
  const button = (title: string, icon: React.ReactNode, action: () => void, label = title) => (
    <button
      type="button"
      className="snipline-track-button"
      title={title}
      aria-label={label}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e: MouseEvent) => {
        e.stopPropagation();
        action();
      }}
    >
      {icon}
    </button>
  );
  const Icon = row.type === "overlay" ? Type : row.type === "video" ? Film : AudioLines;
  return (
    <div className={`snipline-timeline-track-header${selected ? " snipline-timeline-track-header--selected" : ""}`} style={{ height: row.height }} onPointerDown={select}>
      <div className="snipline-track-title">
        <Icon size={12} aria-hidden />
        <button type="button" className="snipline-track-label" onClick={select} title={row.label}>
          {row.label}
        </button>
      </div>
      <div className="snipline-track-buttons">
        {button(t("snipline.track.moveUp"), <ArrowUp size={11} aria-hidden />, () => (row.type === "overlay" ? s().moveOverlayTrack(row.id, "up") : s().moveTrack(row.id, "up")))}
        {button(t("snipline.track.moveDown"), <ArrowDown size={11} aria-hidden />, () => (row.type === "overlay" ? s().moveOverlayTrack(row.id, "down") : s().moveTrack(row.id, "down")))}
        {button(t(row.hidden ? "snipline.track.show" : "snipline.track.hide"), row.hidden ? <EyeOff size={11} aria-hidden /> : <Eye size={11} aria-hidden />, () => s().toggleTrackHidden(row.id))}
        {button(t(row.locked ? "snipline.track.unlock" : "snipline.track.lock"), row.locked ? <Lock size={11} aria-hidden /> : <Unlock size={11} aria-hidden />, () => s().toggleTrackLocked(row.id))}
        {row.type !== "overlay" && button(t(row.muted ? "snipline.track.unmute" : "snipline.track.mute"), row.muted ? <VolumeX size={11} aria-hidden /> : <Volume2 size={11} aria-hidden />, () => s().toggleTrackMuted(row.id))}
        {row.removable && button(t("snipline.track.delete"), <Trash2 size={11} aria-hidden />, () => s().removeTrack(row.id), t("snipline.track.deleteNamed", { name: row.label }))}
      </div>
    </div>
  );
}
