// A path text field with a browse button (detect call, backend picker, desktop dialog,
// then a hidden file input; program files are ".exe" only on Windows). A program this
// installation cannot use is said so, with the field and its button disabled.
import { useRef, useState } from "react";
import { FolderSearch } from "lucide-react";
import { settingsApi } from "../../../lib/api/settings";
import { desktopBridge } from "../../../lib/desktop-bridge";
import { programExtension } from "../../../lib/platform";
import { choosePath } from "./path-choice";

export interface PathFieldProps {
  value: string;
  onChange: (v: string) => void;
  label: string;
  executable: string;
  browseLabel: string;
  dialogTitle: string;
  placeholder?: string;
  detect?: { path: string; field: string };
  testId?: string;
  // The backend's words when the program cannot be used on this system.
  unavailable?: string | null;
  unavailableText?: string;
}

export function PathField({ value, onChange, label, executable, browseLabel, dialogTitle, placeholder, detect, testId, unavailable, unavailableText }: PathFieldProps) {
  const extension = programExtension();
  const fileInput = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const browse = async () => {
    setBusy(true);
    try {
      const picked = await choosePath({
        current: value,
        detect: detect
          ? async () => {
              return settingsApi.detectPath(detect.path, detect.field);
            }
          : undefined,
        filePicker: async () => {
          return settingsApi.pickFile("exe");
        },
        desktopDialog: desktopBridge
          ? async () => {
              const result = await desktopBridge!.showOpenDialog({
                title: dialogTitle,
                defaultPath: value.trim() || undefined,
                filters: extension ? [{ name: executable, extensions: [extension] }] : [],
                properties: ["openFile"],
              });
              return result.canceled ? "" : result.filePaths[0];
            }
          : undefined,
      });
      if (picked === null) fileInput.current?.click();
      else if (picked) onChange(picked);
    } finally {
      setBusy(false);
    }
  };
  const off = unavailable != null;
  return (
    <div className="sc-path">
      <input className="sc-text mono" aria-label={label} value={value} placeholder={placeholder ?? executable} spellCheck={false} disabled={off} onChange={(e) => onChange(e.target.value)} data-testid={testId} />
      <button type="button" className="btn btn-secondary btn-sm" disabled={busy || off} onClick={() => void browse()}>
        <FolderSearch size={14} /> {browseLabel}
      </button>
      {off && (
        <div className="sc-unavailable" role="note" data-testid={testId ? `${testId}-unavailable` : undefined}>
          {unavailableText ?? unavailable}
        </div>
      )}
      <input
        ref={fileInput}
        type="file"
        accept={extension ? `.${extension}` : undefined}
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0] as (File & { path?: string }) | undefined;
          if (file) onChange(file.path || file.name);
          e.target.value = "";
        }}
      />
    </div>
  );
}
