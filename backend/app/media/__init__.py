"""FFmpeg and ffprobe for the backend: the tools, their processes and what a media file holds."""

from __future__ import annotations

import threading
from dataclasses import dataclass

from media.probe import Prober
from media.processes import MediaProcesses
from media.tools import Tools

_lock = threading.Lock()


@dataclass
class Media:
    processes: MediaProcesses
    tools: Tools
    prober: Prober


def media_of(context) -> Media:
    """The one set of media services of a running backend; a backend stop ends their processes."""
    with _lock:
        known = context.services.get("media")
        if known is None:
            processes = MediaProcesses(ledger=context.data_dir / "media-processes.json")
            tools = Tools(processes, context.config)
            known = Media(processes, tools, Prober(processes, tools))
            context.services["media"] = known
            tools.refresh_in_background()
            context.services.setdefault("stopping", []).append(processes.stop_all)
        return known
