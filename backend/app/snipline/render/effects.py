"""Transition effects on one layer, as the preview applies them: fades, wipes, slides, zooms and
the flash and dip brightness pulses, each over its time window (timeline seconds)."""

from __future__ import annotations

from dataclasses import dataclass

from snipline.render.graph import filt, num


@dataclass(frozen=True)
class Effect:
    type: str
    role: str          # "from" (leaving) or "to" (entering)
    start: float
    end: float

    def progress(self) -> str:
        return f"clip((t-{num(self.start)})/{num(max(1e-6, self.end - self.start))},0,1)"

    def gated(self, expr: str, neutral: str) -> str:
        return f"if(between(t,{num(self.start)},{num(self.end)}),{expr},{neutral})"


def zoom_factor(effects: list[Effect]) -> str | None:
    """The box's scale around its centre from zoom effects (None without one)."""
    parts = []
    for e in effects:
        if e.type == "zoom":
            p = e.progress()
            parts.append(e.gated(f"(1+0.18*{p})" if e.role == "from" else f"(0.82+0.18*{p})", "1"))
    return "*".join(parts) if parts else None


def max_zoom(effects: list[Effect]) -> float:
    return 1.18 if any(e.type == "zoom" and e.role == "from" for e in effects) else 1.0


def slide_offset(effects: list[Effect], box_height: float) -> str | None:
    """The vertical shift in pixels from slide effects (a fraction of the box's height)."""
    parts = []
    for e in effects:
        p = e.progress()
        if e.type == "slide_up":
            parts.append(e.gated(f"(-{p})" if e.role == "from" else f"(1-{p})", "0"))
        elif e.type == "slide_down":
            parts.append(e.gated(p if e.role == "from" else f"(-(1-{p}))", "0"))
    if not parts:
        return None
    return f"({'+'.join(parts)})*{num(box_height)}"


def alpha_filters(effects: list[Effect], box_left: float, box_width: float) -> list[str]:
    """Fades and wipes as alpha changes; the picture must carry alpha. The wipe's box edge is in
    the picture's own pixels."""
    out = []
    for e in effects:
        duration = max(1e-3, e.end - e.start)
        if e.type in ("fade", "flash", "dip", "zoom"):
            out.append(filt("fade", t="out" if e.role == "from" else "in", st=num(e.start), d=num(duration), alpha=1))
        elif e.type in ("wipe_l", "wipe_r"):
            # The box is inset from the left (wipe_l) or the right (wipe_r) by p leaving, 1-p entering.
            p = e.progress().replace("t-", "T-")
            inset = f"({p})" if e.role == "from" else f"(1-{p})"
            if e.type == "wipe_l":
                keep = f"gte(X,{num(box_left)}+{num(box_width)}*{inset})"
            else:
                keep = f"lte(X,{num(box_left + box_width)}-{num(box_width)}*{inset})"
            out.append(filt("geq", lum="lum(X,Y)", cb="cb(X,Y)", cr="cr(X,Y)", a=f"alpha(X,Y)*{keep}",
                            enable=f"between(t,{num(e.start)},{num(e.end)})"))
    return out


def brightness_filters(effects: list[Effect]) -> list[str]:
    """Flash and dip as a brightness multiplier on the picture's colours (alpha kept)."""
    out = []
    for e in effects:
        if e.type not in ("flash", "dip"):
            continue
        pulse = f"(1-abs(2*{e.progress().replace('t-', 'T-')}-1))"
        k = f"(1+0.85*{pulse})" if e.type == "flash" else f"max(0,1-0.95*{pulse})"
        out.append(filt("geq", r=f"min(255,r(X,Y)*{k})", g=f"min(255,g(X,Y)*{k})", b=f"min(255,b(X,Y)*{k})",
                        a="alpha(X,Y)", enable=f"between(t,{num(e.start)},{num(e.end)})"))
    return out
