// A settings path field for one program, with its detect call.
import { PathField } from "../../../components/ui/settings-controls";
import { getAtPath } from "../lib/config-payload";
import type { TabProps } from "../types";

export function ProgramPathField({ t, form, configPath, label, executable, detect }: TabProps & { configPath: string; label: string; executable: string; detect: "cs2" | "obs" | "ffmpeg" }) {
  const value = getAtPath(form.working, configPath);
  return (
    <PathField
      label={label}
      value={typeof value === "string" ? value : ""}
      onChange={(v) => form.change(configPath, v)}
      executable={executable}
      browseLabel={t("settings.browseBtn")}
      dialogTitle={t("settings.browseFileTitle")}
      detect={{ path: `config/detect-${detect}`, field: `${detect}_path` }}
      testId={`${detect}-path`}
    />
  );
}
