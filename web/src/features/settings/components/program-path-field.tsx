// A settings path field for one program, with its detect call; the program's file is named as
// the system names it, and a program this installation cannot use is said so.
import { PathField } from "../../../components/ui/settings-controls";
import { programFile } from "../../../lib/platform";
import { getAtPath } from "../lib/config-payload";
import type { TabProps } from "../types";

const STEP = { cs2: "cs2_path_ok", obs: "obs_configured", ffmpeg: null } as const;

export function ProgramPathField({ t, form, configPath, label, detect, unavailable }: TabProps & { configPath: string; label: string; detect: "cs2" | "obs" | "ffmpeg" }) {
  const value = getAtPath(form.working, configPath);
  const step = STEP[detect];
  const reason = step ? unavailable?.[step] ?? null : null;
  return (
    <PathField
      label={label}
      value={typeof value === "string" ? value : ""}
      onChange={(v) => form.change(configPath, v)}
      executable={programFile(detect)}
      browseLabel={t("settings.browseBtn")}
      dialogTitle={t("settings.browseFileTitle")}
      detect={{ path: `config/detect-${detect}`, field: `${detect}_path` }}
      testId={`${detect}-path`}
      unavailable={reason}
      unavailableText={reason ? t("api.notAvailableHereReason", { reason }) : undefined}
    />
  );
}
