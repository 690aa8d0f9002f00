"""Files written whole or not at all, wherever the backend writes one (its configuration, ledgers,
caches, uploads, exports, project files).

The bytes go to a temporary file that ``mkstemp`` creates in the target's own folder
(``O_CREAT|O_EXCL|O_NOFOLLOW``: a link planted under any name there is never followed, and no
other file is ever opened), are flushed to disk, and the file then takes its name with one
rename. A write that fails leaves nothing behind, and a reader never sees half a file.

    with AtomicFile(path) as out:        # committed when the block ends, removed when it raises
        out.write(data)

    write_atomic(path, data)             # the same for bytes in hand
"""

from __future__ import annotations

import glob
import os
import stat
import tempfile
from pathlib import Path

from server.owned_files import PRIVATE_FILE

TEMPORARY_SUFFIX = ".part"
_user_mode: int | None = None


def user_file_mode() -> int:
    """The mode a new file of the user's gets under the process's umask (read, never changed:
    changing it would race with every other thread that creates files)."""
    global _user_mode
    if _user_mode is None:
        mask = 0o022
        try:
            with open("/proc/self/status", encoding="ascii", errors="replace") as status:
                for line in status:
                    if line.startswith("Umask:"):
                        mask = int(line.split()[1], 8)
                        break
        except (OSError, ValueError, IndexError):
            pass
        _user_mode = 0o666 & ~mask
    return _user_mode


class AtomicFile:
    """A file being written under a temporary name beside ``target``.

    ``path`` is the temporary file; a program that writes the file itself (FFmpeg, the replay
    writer) is given that path: it exists, empty and ours, before the program runs. ``target``
    may still change before the commit (a name found from the content). ``mode`` is the file's
    mode (``None``: what the umask gives a file of the user's); ``replace=False`` never replaces
    an existing file (the commit raises ``FileExistsError``); ``durable=False`` skips the flush
    to disk for a file that means nothing after a power loss; ``tag`` goes into the temporary
    name, so that ``leftovers`` can find what a killed process left."""

    def __init__(self, target: str | os.PathLike, *, mode: int | None = PRIVATE_FILE, replace: bool = True,
                 durable: bool = True, tag: str = "") -> None:
        self.target = Path(target)
        self.mode = user_file_mode() if mode is None else mode
        self.replace = replace
        self.durable = durable
        fd, name = tempfile.mkstemp(prefix=_prefix(self.target, tag), suffix=TEMPORARY_SUFFIX, dir=self.target.parent)
        self.path = Path(name)
        self._file = os.fdopen(fd, "wb")
        self._finished = False

    def write(self, data) -> None:
        self._file.write(data)

    def commit(self) -> Path:
        """Flushes the file and gives it its name; answers the name. Anything that fails
        removes the temporary file and raises."""
        try:
            self._file.close()
            fd = os.open(self.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
            try:
                if not stat.S_ISREG(os.fstat(fd).st_mode):
                    raise OSError(f"{self.path} is no longer a regular file")
                os.fchmod(fd, self.mode)
                if self.durable:
                    os.fsync(fd)
            finally:
                os.close(fd)
            self._place()
        except BaseException:
            self.discard()
            raise
        self._finished = True
        return self.target

    def _place(self) -> None:
        if self.replace:
            os.replace(self.path, self.target)
            return
        try:
            os.link(self.path, self.target)   # fails rather than replace a file (or follow a link)
        except FileExistsError:
            raise
        except OSError:   # a file system without hard links
            if os.path.lexists(self.target):
                raise FileExistsError(f"{self.target} exists") from None
            os.rename(self.path, self.target)
            return
        os.unlink(self.path)

    def discard(self) -> None:
        """Drops the file: nothing is written (after a commit: nothing happens)."""
        if self._finished:
            return
        self._finished = True
        try:
            self._file.close()
        except OSError:
            pass
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass

    def __enter__(self) -> "AtomicFile":
        return self

    def __exit__(self, kind, error, trace) -> None:
        if kind is not None:
            self.discard()
        elif not self._finished:
            self.commit()


def write_atomic(target: str | os.PathLike, data: bytes, **options) -> Path:
    """Writes ``data`` as the whole file ``target`` (``AtomicFile``'s options); answers its path."""
    with AtomicFile(target, **options) as out:
        out.write(data)
    return out.target


def leftovers(target: str | os.PathLike, tag: str = "") -> list[Path]:
    """The temporary files of ``target`` (with ``tag``) that a killed process left."""
    target = Path(target)
    pattern = glob.escape(str(target.parent / _prefix(target, tag))) + "*" + TEMPORARY_SUFFIX
    return [Path(p) for p in glob.glob(pattern, include_hidden=True)]


def is_temporary(name: str) -> bool:
    """Whether a file name is one of this writer's temporary names (a write under way, or what a
    killed process left)."""
    return name.startswith(".") and name.endswith(TEMPORARY_SUFFIX)


def _prefix(target: Path, tag: str) -> str:
    return f".{target.name}.{tag}"
