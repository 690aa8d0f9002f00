import { useEffect, useState, useSyncExternalStore } from "react";
import { apiClient } from "../../../lib/api-client";
import { desktopBridge } from "../../../lib/desktop-bridge";
import { UpdateFlow } from "../lib/update-flow";

// The frame's update checks; the current controller is cancelled when the frame goes away.
export function useUpdateFlow() {
  const [flow] = useState(
    () => new UpdateFlow({ bridge: desktopBridge, saveCheckTime: (iso) => apiClient.put("config", { last_update_check_at: iso }) }),
  );
  const dialog = useSyncExternalStore(flow.subscribe, flow.snapshot, flow.snapshot);
  useEffect(() => () => flow.dispose(), [flow]);
  return { flow, dialog };
}
