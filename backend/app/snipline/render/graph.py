"""A filter graph written piece by piece, and the quoting that keeps any value (a path, an
expression, a colour) literal through FFmpeg's two parsing levels: the graph's and the
filter's own option list."""

from __future__ import annotations

import itertools
import math

from media.probe import source_args


def quote(text: str) -> str:
    """``text`` as one token of FFmpeg's tokenizer: quoted, with quotes themselves escaped."""
    return "'" + str(text).replace("'", "'\\''") + "'"


def num(value: float, digits: int = 6) -> str:
    """A number as FFmpeg reads it (no exponent, no trailing zeros)."""
    if not math.isfinite(value):
        raise ValueError(f"not a finite number: {value}")
    text = f"{value:.{digits}f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def filt(name: str, *positional: object, **options: object) -> str:
    """One filter with its options, every value quoted for both parsing levels."""
    values = [quote(str(v)) for v in positional]
    values += [f"{key}={quote(str(v))}" for key, v in options.items() if v is not None]
    return name if not values else f"{name}={quote(':'.join(values))}"


def piecewise(points: list[tuple[float, float]], var: str = "t") -> str:
    """An expression of ``var`` that interpolates linearly between (time, value) points and holds
    the end values outside them."""
    if not points:
        raise ValueError("no points")
    points = sorted(points)
    if len(points) == 1 or all(abs(v - points[0][1]) < 1e-9 for _, v in points):
        return num(points[0][1])
    expr = num(points[-1][1])
    for (ta, a), (tb, b) in reversed(list(zip(points, points[1:]))):
        span = max(1e-6, tb - ta)
        segment = f"({num(a)}+({num(b - a)})*({var}-{num(ta)})/{num(span)})"
        expr = f"if(lt({var},{num(tb)}),{segment},{expr})"
    return f"if(lt({var},{num(points[0][0])}),{num(points[0][1])},{expr})"


class Graph:
    """Inputs (their options and file) and the chains of one ``-filter_complex``."""

    def __init__(self) -> None:
        self.inputs: list[list[str]] = []
        self.chains: list[str] = []
        self._labels = itertools.count()

    def add_input(self, path: str, *options: str) -> int:
        """A file input (an absolute path) with its input options; it reads that one file only."""
        self.inputs.append([*options, *source_args(path)])
        return len(self.inputs) - 1

    def label(self, prefix: str = "s") -> str:
        return f"{prefix}{next(self._labels)}"

    def chain(self, sources: list[str] | str, filters: list[str], out: str | None = None) -> str:
        """``[sources]f1,f2,...[out]``; answers the output label."""
        out = out or self.label()
        sources = [sources] if isinstance(sources, str) else sources
        body = ",".join(filters) if filters else "null"
        self.chains.append("".join(f"[{s}]" for s in sources) + body + f"[{out}]")
        return out

    def split(self, source: str, count: int, audio: bool = False) -> list[str]:
        outs = [self.label() for _ in range(count)]
        name = "asplit" if audio else "split"
        self.chains.append(f"[{source}]{name}={count}" + "".join(f"[{o}]" for o in outs))
        return outs

    def script(self) -> str:
        return ";\n".join(self.chains)

    def input_args(self) -> list[str]:
        return [arg for item in self.inputs for arg in item]
