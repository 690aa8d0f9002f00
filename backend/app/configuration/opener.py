"""Opening a folder in the desktop's file manager: ``xdg-open`` with an argument vector."""

from __future__ import annotations

import os
import shutil
import subprocess
import threading
from pathlib import Path

from server.routing import coded_error


def opener_command() -> str | None:
    return os.environ.get("VANTORA_OPENER") or shutil.which("xdg-open")


def open_folder(folder: Path) -> dict:
    command = opener_command()
    if command is None:
        raise coded_error(503, "CONFIG_OPEN_DIR_FAIL", {"path": str(folder)},
                          message=f"No file manager opener (xdg-open) is installed; open {folder} by hand.")
    try:
        child = subprocess.Popen([command, str(folder)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True, close_fds=True)
    except OSError as error:
        raise coded_error(503, "CONFIG_OPEN_DIR_FAIL", {"path": str(folder)},
                          message=f"Could not start {command}: {error.strerror or error}") from None
    threading.Thread(target=child.wait, name="opener-reaper", daemon=True).start()
    return {"ok": True, "path": str(folder)}
