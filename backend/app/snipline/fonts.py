"""The fonts the editor offers, by the face ids of its contract, and the bundled faces of the
built interface. A face id resolves to a system font through fontconfig (``fc-match``); a face
inside a collection is written out once as a font file of its own, so the preview (which loads
it from the font address) and the export (which draws with it) use the very same file.

Also the vertical metrics a text layout needs (units per em, ascender, descender), read from the
font's own tables; a font whose metrics cannot be read refuses the export."""

from __future__ import annotations

import os
import re
import struct
import subprocess
import threading
import zlib
from pathlib import Path
from typing import BinaryIO

from media.files import open_regular
from server.atomic_files import write_atomic

# What each face of the contract becomes here: a fontconfig pattern.
FACE_PATTERNS = {
    "msyhl.ttc": "Noto Sans CJK SC:weight=light",
    "msyh.ttc": "Noto Sans CJK SC:style=Regular",
    "msyhbd.ttc": "Noto Sans CJK SC:style=Bold",
    "NotoSansSC-Medium.ttf": "Noto Sans CJK SC:style=Medium",
    "NotoSansSC-Bold.ttf": "Noto Sans CJK SC:style=Bold",
    "impact.ttf": "Impact,DejaVu Sans Condensed:style=Bold",
}
FONT_SUFFIXES = {".ttf", ".otf", ".ttc", ".woff", ".woff2"}
FC_SECONDS = 10
MAX_METRIC_TABLE_BYTES = 64 * 1024   # head and hhea are a few dozen bytes
_SAFE_ID = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._ -]{0,120}$")


class FontUnavailable(Exception):
    pass


def _read(f: BinaryIO, offset: int, length: int) -> bytes:
    """``length`` bytes at ``offset``; FontUnavailable when the file ends first."""
    f.seek(offset)
    data = f.read(length)
    if len(data) < length:
        raise FontUnavailable("the font file is cut short")
    return data


def _sfnt_tables(f: BinaryIO, size: int, base: int) -> dict[bytes, tuple[int, int]]:
    """(offset, length) of every table of the face whose offset table is at ``base``."""
    count = struct.unpack_from(">H", _read(f, base, 12), 4)[0]
    try:
        directory = _read(f, base + 12, 16 * count)
    except FontUnavailable:
        raise FontUnavailable("the font's table directory is cut short") from None
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from(">4sIII", directory, 16 * i)
        if offset + length > size:
            raise FontUnavailable(f"the font's {tag.decode('latin-1')} table lies outside the file")
        tables[tag] = (offset, length)
    return tables


def _woff_table(f: BinaryIO, wanted: bytes) -> bytes | None:
    """One small table of a WOFF font, inflated."""
    count = struct.unpack_from(">H", _read(f, 0, 44), 12)[0]
    directory = _read(f, 44, 20 * count)
    for i in range(count):
        tag, offset, comp, orig, _ = struct.unpack_from(">4sIIII", directory, 20 * i)
        if tag != wanted:
            continue
        if comp > MAX_METRIC_TABLE_BYTES or orig > MAX_METRIC_TABLE_BYTES:
            raise FontUnavailable(f"the font's {tag.decode('latin-1')} table is too large")
        raw = _read(f, offset, comp)
        return zlib.decompressobj().decompress(raw, orig) if comp < orig else raw
    return None


def _face_base(f: BinaryIO, magic: bytes, index: int) -> int:
    """Where the offset table of face ``index`` starts (0 outside a collection)."""
    return struct.unpack(">I", _read(f, 12 + 4 * index, 4))[0] if magic == b"ttcf" else 0


def _metric_tables(f: BinaryIO, index: int) -> tuple[bytes | None, bytes | None]:
    """The start of the ``head`` and ``hhea`` tables of face ``index``."""
    size = os.fstat(f.fileno()).st_size
    magic = f.read(4)
    if magic == b"wOFF":
        return _woff_table(f, b"head"), _woff_table(f, b"hhea")
    if magic == b"wOF2":
        raise FontUnavailable("it is a WOFF2 font, whose tables this backend cannot read")
    found = _sfnt_tables(f, size, _face_base(f, magic, index))

    def start_of(tag: bytes, length: int) -> bytes | None:
        if tag not in found:
            return None
        f.seek(found[tag][0])
        return f.read(length)

    return start_of(b"head", 54), start_of(b"hhea", 36)


def font_metrics(path: Path, index: int = 0) -> tuple[int, int, int]:
    """(units per em, ascender, descender as a positive number) from ``head`` and ``hhea``; only
    the table directory and those two tables are read."""
    try:
        with open_regular(path) as f:
            head, hhea = _metric_tables(f, index)
    except OSError as error:
        raise FontUnavailable(f"{path.name}: {error.strerror or error}") from None
    except (FontUnavailable, struct.error, zlib.error) as error:
        raise FontUnavailable(f"{path.name} is not a readable font: {error}") from None
    if not head or not hhea or len(head) < 20 or len(hhea) < 8:
        raise FontUnavailable(f"{path.name} has no head or hhea table")
    units = struct.unpack_from(">H", head, 18)[0]
    ascender, descender = struct.unpack_from(">hh", hhea, 4)
    if units <= 0 or ascender <= 0:
        raise FontUnavailable(f"{path.name} has no usable vertical metrics")
    return units, ascender, abs(descender)


def extract_face(f: BinaryIO, index: int) -> bytes:
    """One face of a font collection (an open file) as a font file of its own; only that face's
    tables are read."""
    size = os.fstat(f.fileno()).st_size
    magic = _read(f, 0, 4)
    if magic != b"ttcf":
        raise FontUnavailable("the font is not a collection")
    base = _face_base(f, magic, index)
    flavor = _read(f, base, 4)
    tables = sorted(_sfnt_tables(f, size, base).items())
    count = len(tables)
    power = 1 << (count.bit_length() - 1)
    header = struct.pack(">4sHHHH", flavor, count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    directory, body = b"", b""
    offset = 12 + 16 * count
    head_at = None
    for tag, (start, length) in tables:
        chunk = _read(f, start, length)
        if tag == b"head":
            chunk = chunk[:8] + b"\0\0\0\0" + chunk[12:]
            head_at = offset + len(body)
        padded = chunk + b"\0" * (-len(chunk) % 4)
        directory += struct.pack(">4sIII", tag, _checksum(padded), offset + len(body), length)
        body += padded
    out = bytearray(header + directory + body)
    if head_at is not None:
        struct.pack_into(">I", out, head_at + 8, (0xB1B0AFBA - _checksum(bytes(out))) & 0xFFFFFFFF)
    return bytes(out)


def _checksum(data: bytes) -> int:
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


class Fonts:
    def __init__(self, folder: Path, bundled: Path | None) -> None:
        self.folder = folder
        self.bundled = bundled
        self._lock = threading.Lock()
        self._resolved: dict[str, Path] = {}

    def _match(self, pattern: str) -> tuple[Path, int]:
        try:
            run = subprocess.run(["fc-match", "--format", "%{file}|%{index}", pattern], capture_output=True,
                                 timeout=FC_SECONDS, stdin=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired) as error:
            raise FontUnavailable(f"fontconfig did not answer: {error}") from None
        file, _, index = run.stdout.decode("utf-8", "replace").partition("|")
        if run.returncode != 0 or not file or not os.path.isfile(file):
            raise FontUnavailable(f"no system font matches {pattern}")
        return Path(file), int(index) if index.isdigit() else 0

    def resolve(self, face_id: str) -> Path:
        """The font file of a face id of the contract, or of a bundled face; FontUnavailable else."""
        with self._lock:
            known = self._resolved.get(face_id)
        if known is not None and known.is_file():
            return known
        if face_id in FACE_PATTERNS:
            source, index = self._match(FACE_PATTERNS[face_id])
            path = source
            try:
                with open_regular(source) as f:
                    if f.read(4) == b"ttcf":
                        stem = re.sub(r"[^A-Za-z0-9_.-]", "_", face_id.rsplit(".", 1)[0])
                        path = self.folder / f"{stem}-{source.stem}-{index}.otf"
                        if not path.is_file():
                            self.folder.mkdir(parents=True, exist_ok=True)
                            write_atomic(path, extract_face(f, index))
            except OSError as error:
                raise FontUnavailable(f"{source}: {error.strerror or error}") from None
        elif self.bundled is not None and _SAFE_ID.match(face_id) and Path(face_id).suffix.lower() in FONT_SUFFIXES \
                and (self.bundled / face_id).is_file():
            path = self.bundled / face_id
        else:
            raise FontUnavailable(f"no font with the id {face_id!r}")
        with self._lock:
            self._resolved[face_id] = path
        return path
