"""Import path of the backend: its own packages and the parser module.

The module ``kestrix`` is looked for, in this order, in ``$KESTRIX_MODULE_DIR``, ``app/lib/``
(the installation folder) and ``<res>/python/lib/``; ``PYTHONPATH`` works as usual.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

APP_DIR = Path(__file__).resolve().parent
RESOURCE_DIR = APP_DIR.parent.parent


def setup_path() -> None:
    candidates = [APP_DIR]
    if os.environ.get("KESTRIX_MODULE_DIR"):
        candidates.append(Path(os.environ["KESTRIX_MODULE_DIR"]))
    candidates += [APP_DIR / "lib", RESOURCE_DIR / "python" / "lib"]
    for folder in reversed(candidates):
        text = str(folder)
        if folder.is_dir() and text not in sys.path:
            sys.path.insert(0, text)
