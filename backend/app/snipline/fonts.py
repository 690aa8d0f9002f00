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
_SAFE_ID = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._ -]{0,120}$")


class FontUnavailable(Exception):
    pass


def _sfnt_tables(data: bytes, base: int) -> dict[bytes, tuple[int, int]]:
    if len(data) < base + 12:
        raise FontUnavailable("the font file is cut short")
    count = struct.unpack_from(">H", data, base + 4)[0]
    tables = {}
    for i in range(count):
        at = base + 12 + 16 * i
        if at + 16 > len(data):
            raise FontUnavailable("the font's table directory is cut short")
        tag, _, offset, length = struct.unpack_from(">4sIII", data, at)
        if offset + length > len(data):
            raise FontUnavailable(f"the font's {tag.decode('latin-1')} table lies outside the file")
        tables[tag] = (offset, length)
    return tables


def _woff_tables(data: bytes) -> dict[bytes, bytes]:
    count = struct.unpack_from(">H", data, 12)[0]
    out = {}
    for i in range(count):
        tag, offset, comp, orig, _ = struct.unpack_from(">4sIIII", data, 44 + 20 * i)
        raw = data[offset:offset + comp]
        out[tag] = zlib.decompress(raw) if comp < orig else raw
    return out


def font_metrics(path: Path, index: int = 0) -> tuple[int, int, int]:
    """(units per em, ascender, descender as a positive number) from ``head`` and ``hhea``."""
    try:
        data = path.read_bytes()
    except OSError as error:
        raise FontUnavailable(f"{path.name}: {error.strerror or error}") from None
    try:
        if data[:4] == b"wOFF":
            tables = _woff_tables(data)
            head, hhea = tables.get(b"head"), tables.get(b"hhea")
        elif data[:4] == b"wOF2":
            raise FontUnavailable(f"{path.name} is a WOFF2 font, whose tables this backend cannot read")
        else:
            base = struct.unpack_from(">I", data, 12 + 4 * index)[0] if data[:4] == b"ttcf" else 0
            found = _sfnt_tables(data, base)
            head = data[found[b"head"][0]:][:54] if b"head" in found else None
            hhea = data[found[b"hhea"][0]:][:36] if b"hhea" in found else None
        if not head or not hhea or len(head) < 20 or len(hhea) < 8:
            raise FontUnavailable(f"{path.name} has no head or hhea table")
        units = struct.unpack_from(">H", head, 18)[0]
        ascender, descender = struct.unpack_from(">hh", hhea, 4)
    except (struct.error, zlib.error, KeyError) as error:
        raise FontUnavailable(f"{path.name} is not a readable font: {error}") from None
    if units <= 0 or ascender <= 0:
        raise FontUnavailable(f"{path.name} has no usable vertical metrics")
    return units, ascender, abs(descender)


def extract_face(data: bytes, index: int) -> bytes:
    """One face of a font collection as a font file of its own."""
    if data[:4] != b"ttcf":
        return data
    base = struct.unpack_from(">I", data, 12 + 4 * index)[0]
    flavor = data[base:base + 4]
    tables = sorted(_sfnt_tables(data, base).items())
    count = len(tables)
    power = 1 << (count.bit_length() - 1)
    header = struct.pack(">4sHHHH", flavor, count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    directory, body = b"", b""
    offset = 12 + 16 * count
    head_at = None
    for tag, (start, length) in tables:
        chunk = data[start:start + length]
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
            if source.read_bytes()[:4] == b"ttcf":
                stem = re.sub(r"[^A-Za-z0-9_.-]", "_", face_id.rsplit(".", 1)[0])
                path = self.folder / f"{stem}-{source.stem}-{index}.otf"
                if not path.is_file():
                    self.folder.mkdir(parents=True, exist_ok=True)
                    write_atomic(path, extract_face(source.read_bytes(), index))
        elif self.bundled is not None and _SAFE_ID.match(face_id) and Path(face_id).suffix.lower() in FONT_SUFFIXES \
                and (self.bundled / face_id).is_file():
            path = self.bundled / face_id
        else:
            raise FontUnavailable(f"no font with the id {face_id!r}")
        with self._lock:
            self._resolved[face_id] = path
        return path
