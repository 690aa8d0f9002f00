"""Reading the files media paths name: only regular files. A path is checked without opening it
and then opened without blocking, so a FIFO or a device where media belongs (named by a project
file, or put in place of a linked file) is refused instead of hanging the reader."""

from __future__ import annotations

import errno
import os
import stat
from typing import BinaryIO


class NotRegular(OSError):
    """The path names no regular file (a FIFO, a device, a folder) or cannot name one at all."""


def regular_stat(path: str | os.PathLike) -> os.stat_result:
    """The file's status (links followed); NotRegular unless it is a regular file."""
    try:
        info = os.stat(path)
    except ValueError:   # a NUL character: no file can have that name
        raise NotRegular(errno.EINVAL, "the path cannot name a file", str(path).replace("\x00", "\\0")) from None
    if not stat.S_ISREG(info.st_mode):
        raise NotRegular(errno.EINVAL, "not a regular file", str(path))
    return info


def open_regular(path: str | os.PathLike) -> BinaryIO:
    """The regular file at ``path`` opened for reading; NotRegular for anything else, also when
    the path was replaced by something else between the check and the opening."""
    regular_stat(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise NotRegular(errno.EINVAL, "not a regular file", str(path))
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise
