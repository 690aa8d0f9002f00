"""Why a file named ``.dem`` could not be read, in words a user can act on.

The parser names its failure in its own terms ("UnknownFile", "MalformedMessage", …); the card
says instead whether the file is empty, is no demo at all, or is a demo whose header or data is
damaged. The reason is one of ``REASONS`` (the interface has a text for each); the card's error
text keeps the parser's words after it.
"""

from __future__ import annotations

import os

DEMO_MAGIC = b"PBDEMS2\x00"
HEADER_READ_S = 30.0
EMPTY = "empty_file"
NOT_A_DEMO = "not_a_demo"
DAMAGED_HEADER = "damaged_header"
DAMAGED_DATA = "damaged_data"
REASONS = {
    EMPTY: "empty file",
    NOT_A_DEMO: "not a demo file",
    DAMAGED_HEADER: "damaged header",
    DAMAGED_DATA: "damaged demo data",
}


def reason(path: str | os.PathLike, header_read: bool) -> str:
    """The reason a file failed: ``header_read`` tells whether its header was read before the
    failure (then the data after it is damaged)."""
    if header_read:
        return DAMAGED_DATA
    try:
        with open(path, "rb") as f:
            start = f.read(len(DEMO_MAGIC))
    except OSError:
        return NOT_A_DEMO
    if not start:
        return EMPTY
    return DAMAGED_HEADER if start == DEMO_MAGIC else NOT_A_DEMO


def failure(path: str | os.PathLike, parser_text: str, *, header_read: bool = False) -> tuple[str, dict]:
    """(error text, error params) of a card whose file could not be read."""
    key = reason(path, header_read)
    text = f"{REASONS[key]}: {parser_text}" if parser_text else REASONS[key]
    return text, {"reason": key}


def describe(ctx, path: str | os.PathLike, parser_text: str) -> tuple[str, dict]:
    """``failure`` of a file a full read failed on: whether its header alone reads tells a
    damaged header from damaged data (asked in the parse pool, a fraction of a second)."""
    from library.inspection import read_headers
    try:
        (header, _), = ctx.pool.run(read_headers, [str(path)], timeout=HEADER_READ_S * ctx.parse_timeout_scale)
    except Exception:
        header = None
    return failure(path, parser_text, header_read=header is not None)
