// "Inspect in game" and "Copy inspect URL" for one item.
import { Copy, Crosshair } from "lucide-react";
import { inspectLinkOrEmpty, type InspectItem } from "../../lib/inspect/inspect-link";

export function InspectButtons({ item, locale, busy, onInspectInGame, onCopy }: { item: InspectItem; locale: string; busy?: boolean; onInspectInGame: (item: InspectItem) => void; onCopy: (link: string) => void }) {
  const link = inspectLinkOrEmpty(item);
  const en = locale === "en";
  return (
    <div className="inspect-buttons">
      <button type="button" className="btn btn-secondary btn-sm" disabled={!link || busy} onClick={() => onInspectInGame(item)}>
        <Crosshair size={13} /> {en ? "Inspect in game" : "游戏内检视"}
      </button>
      <button type="button" className="btn btn-ghost btn-sm" disabled={!link} onClick={() => onCopy(link)}>
        <Copy size={13} /> {en ? "Copy inspect URL" : "复制饰品 URL"}
      </button>
    </div>
  );
}
