// Notices the backend has for the library page (a damaged database replaced), told once: a
// notice is marked as told as soon as it shows, and stays on screen until closed.
import { useEffect, useState } from "react";
import { Button } from "../../../components/ui/button";
import type { LibraryNotice } from "../../../lib/api/library";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { dismissLibraryNotice, getLibraryNotices } from "../api/library-notices";
import { recoveryDetails } from "../lib/recovery-notice";

const NOTICE_KEYS: Record<string, string> = { store_recovered: "library.noticeStoreRecovered" };

function noticeParams(notice: LibraryNotice): Record<string, unknown> {
  const copy = notice.params.damaged_copy;
  return { ...notice.params, copy: typeof copy === "string" ? copy : "" };
}

export function LibraryNotices({ t }: { t: TranslateFn }) {
  const [notices, setNotices] = useState<LibraryNotice[]>([]);
  useEffect(() => {
    let live = true;
    getLibraryNotices()
      .then((found) => {
        const known = found.filter((n) => NOTICE_KEYS[n.id]);
        if (!live) return;
        setNotices(known);
        for (const notice of known) void dismissLibraryNotice(notice.id).catch(() => undefined);
      })
      .catch(() => undefined);   // a backend without notices: nothing to tell
    return () => {
      live = false;
    };
  }, []);
  if (notices.length === 0) return null;
  return (
    <>
      {notices.map((notice) => (
        <div key={notice.id} className="library-notice" role="status" data-testid="library-notice">
          <p>{t(NOTICE_KEYS[notice.id], noticeParams(notice))}</p>
          {notice.id === "store_recovered" && recoveryDetails(notice.params, t).map((line) => <p key={line}>{line}</p>)}
          <Button size="sm" variant="secondary" onClick={() => setNotices((all) => all.filter((n) => n !== notice))}>
            {t("library.noticeDismiss")}
          </Button>
        </div>
      ))}
    </>
  );
}
