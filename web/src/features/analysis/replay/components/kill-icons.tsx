// The kill-feed icons of a kill: modifiers around the weapon icon, each with a tooltip.
import { useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { killIconStem } from "../lib/kill-icon-stem";

export const iconUrl = (stem: string) => `/hud-death-notice/${stem}.svg`;

// Tries the given stems in turn, moving on when an image fails to load.
export function HudIcon({ stems, title, className = "" }: { stems: string[]; title: string; className?: string }) {
  const [i, setI] = useState(0);
  if (i >= stems.length) return null;
  return <img className={`hud-icon ${className}`} src={iconUrl(stems[i])} alt={title} title={title} onError={() => setI((n) => n + 1)} />;
}

interface Props {
  event: Record<string, unknown>;
  weaponName?: string;
  weaponKey?: string;
}

export function KillIcons({ event, weaponName, weaponKey }: Props) {
  const t = useT();
  const flag = (...names: string[]) => names.some((n) => event[n] === true);
  const stem = killIconStem(weaponKey ?? event.weapon_key, weaponName ?? event.weapon_name ?? event.weapon);
  return (
    <span className="kill-icons">
      {flag("is_blind", "attacker_blind") && <HudIcon stems={["blindkill"]} title={t("analysis.kill.blind")} />}
      <HudIcon stems={[stem, "knife", "ak47"]} title={weaponName || String(event.weapon ?? "") || t("analysis.kill.weapon")} className="hud-icon-weapon" />
      {flag("is_headshot", "headshot") && <HudIcon stems={["headshot"]} title={t("analysis.kill.headshot")} />}
      {flag("is_noscope", "no_scope") && <HudIcon stems={["noscope"]} title={t("analysis.kill.noscope")} />}
      {flag("is_jump_kill", "airborne") && <HudIcon stems={["jumpkill"]} title={t("analysis.kill.airborne")} />}
      {flag("is_through_smoke", "through_smoke") && <HudIcon stems={["throughsmoke"]} title={t("analysis.kill.throughSmoke")} />}
      {flag("is_wallbang", "through_wall") && <HudIcon stems={["penetrate"]} title={t("analysis.kill.wallbang")} />}
    </span>
  );
}
