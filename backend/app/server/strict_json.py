"""JSON as every peer of the backend reads it: no NaN or Infinity, whole numbers that fit a
signed 64-bit integer, and nesting that cannot exhaust the interpreter's stack.

Python's own reader takes ``NaN``, ``Infinity`` and ``1e999`` (read as infinity) and integers of
any length; a value like that, once stored, cannot be written back as JSON and breaks every later
answer that carries it.
"""

from __future__ import annotations

import json
import math
import re
from typing import Any

INTEGER_LIMIT = 1 << 63
# Decimal digits of the largest 64-bit integer: a longer text is refused before it is converted.
_INTEGER_DIGITS = 19


class JsonRefused(ValueError):
    """Text that is not strict JSON; the message says why."""


def _refuse_constant(name: str) -> Any:
    raise JsonRefused(f"{name} is not a JSON number")


def _finite(text: str) -> float:
    value = float(text)
    if not math.isfinite(value):
        raise JsonRefused(f"the number {text[:24]} is out of range")
    return value


def _integer(text: str) -> int:
    digits = text.lstrip("-")
    if len(digits) > _INTEGER_DIGITS:
        raise JsonRefused(f"an integer of {len(digits)} digits is out of range")
    value = int(text)
    if not -INTEGER_LIMIT <= value < INTEGER_LIMIT:
        raise JsonRefused(f"the integer {text} is out of range")
    return value


def loads(text: str | bytes) -> Any:
    """Parses strict JSON; raises ``JsonRefused`` with the reason otherwise."""
    try:
        value = json.loads(text, parse_float=_finite, parse_int=_integer, parse_constant=_refuse_constant)
    except JsonRefused:
        raise
    except RecursionError:
        raise JsonRefused("the JSON text is nested too deeply") from None
    except ValueError as error:   # JSONDecodeError and undecodable bytes
        raise JsonRefused(str(error)) from None
    pattern = _ESCAPED_SURROGATE_BYTES if isinstance(text, (bytes, bytearray)) else _ESCAPED_SURROGATE
    if pattern.search(text) and _holds_lone_surrogate(value):
        raise JsonRefused("a text holds a lone surrogate escape (\\ud800 to \\udfff), which is no character")
    return value


# A surrogate code point reaches a text only through a \u escape; one that is half of a pair
# becomes part of its character, so what is left in a text is a lone one.
_ESCAPED_SURROGATE = re.compile(r"\\u[dD][89a-fA-F]")
_ESCAPED_SURROGATE_BYTES = re.compile(rb"\\u[dD][89a-fA-F]")
_SURROGATE = re.compile("[\ud800-\udfff]")


def _holds_lone_surrogate(value: Any) -> bool:
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, str):
            if _SURROGATE.search(item):
                return True
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return False


def dumps(value: Any, **options: Any) -> str:
    """JSON text of ``value``; NaN and infinities raise ``ValueError`` instead of being written."""
    return json.dumps(value, ensure_ascii=False, allow_nan=False, **options)
