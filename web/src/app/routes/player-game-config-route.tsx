import { PlayerGameConfigPage } from "../../features/player-config/components/player-game-config-page";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";

export default function PlayerGameConfigRoute() {
  const shell = useAppShell();
  const t = useT();
  return <PlayerGameConfigPage t={t} shell={shell} />;
}
