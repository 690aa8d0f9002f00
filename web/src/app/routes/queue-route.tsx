import { RecordingQueuePage } from "../../features/recording-queue/components/recording-queue-page";
import { WorkshopBackground } from "../../features/workshop-background/components/workshop-background";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";

export default function QueueRoute() {
  const shell = useAppShell();
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  return (
    <RecordingQueuePage
      queue={shell.queue}
      removeFromQueue={shell.removeFromQueue}
      clearQueue={shell.clearQueue}
      batchRecording={shell.batchRecording}
      recordingAbortRequested={shell.recordingAbortRequested}
      recordingUnavailable={shell.recordingUnavailable}
      openBatchWarmup={shell.openBatchWarmup}
      handleAbortBatchRecording={shell.handleAbortBatchRecording}
      uploadedDemos={shell.uploadedDemos ?? []}
      parsedMatches={shell.parsedMatches ?? []}
      demoLibraryItems={shell.demoLibraryItems}
      locale={locale}
      background={<WorkshopBackground locale={locale} />}
      t={t}
    />
  );
}
