// Drop area and chooser for demos; anything that is not a .dem file refuses the whole drop.
import { useRef, useState } from "react";
import { Upload } from "lucide-react";
import { LoaderImage } from "../../../components/ui/loader-image";
import { desktopBridge } from "../../../lib/desktop-bridge";
import type { TranslateFn } from "../../../lib/i18n/translate";

interface Props {
  t: TranslateFn;
  busy: boolean;
  progressText?: string;
  onUpload: (items: (File | string)[]) => void;
}

const baseName = (name: string) => name.split(/[\\/]/).pop() ?? name;

export function splitDemoFiles<T extends File | string>(items: T[]): { demos: T[]; rejected: string[] } {
  const name = (i: T) => baseName(typeof i === "string" ? i : i.name);
  return { demos: items.filter((i) => /\.dem$/i.test(name(i))), rejected: items.filter((i) => !/\.dem$/i.test(name(i))).map(name) };
}

export function rejectedText(t: TranslateFn, rejected: string[]): string {
  const shown = rejected.slice(0, 3).join("、") + (rejected.length > 3 ? ` +${rejected.length - 3}` : "");
  return t("analysis.ws.uploadRejected", { files: shown });
}

export function UploadZone({ t, busy, progressText, onUpload }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const [error, setError] = useState("");
  const [over, setOver] = useState(false);

  const take = (items: (File | string)[]) => {
    if (busy || !items.length) return;
    const { demos, rejected } = splitDemoFiles(items);
    if (rejected.length) return setError(rejectedText(t, rejected));
    setError("");
    onUpload(demos);
  };
  const choose = async () => {
    if (busy) return;
    if (desktopBridge) take(await desktopBridge.chooseDemoFiles());
    else input.current?.click();
  };

  return (
    <div
      className={`upload-zone ${over ? "upload-zone-over" : ""} ${busy ? "upload-zone-busy" : ""}`}
      data-testid="upload-zone"
      role="button"
      tabIndex={0}
      aria-busy={busy}
      onClick={() => void choose()}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          void choose();
        }
      }}
      onDragOver={(e) => {
        e.preventDefault();
        if (!busy) setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
        take(Array.from(e.dataTransfer.files));
      }}
    >
      {busy ? <LoaderImage /> : <Upload size={22} />}
      <p>{busy ? progressText || t("analysis.ws.uploadBusy") : t("analysis.uploadHint")}</p>
      {!busy && <span className="btn btn-primary btn-md">{t("analysis.uploadChoose")}</span>}
      {error && (
        <p className="text-error" role="alert" data-testid="upload-error">
          {error}
        </p>
      )}
      <input
        ref={input}
        type="file"
        accept=".dem"
        multiple
        hidden
        data-testid="upload-input"
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          take(files);
        }}
      />
    </div>
  );
}
