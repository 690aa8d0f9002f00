"""The language a request asks for, by the interface's own rule."""

from __future__ import annotations

LOCALE_HEADER = "x-cs2-quorvis-locale"


def request_language(headers, setting: object = None) -> str:
    """"en" or "zh", by the interface's own rule: the language setting (``setting`` when the
    request's body names one, else the locale header), and for "auto" the browser's first
    language ("zh" when it names Chinese)."""
    if not isinstance(setting, str):
        setting = headers.get(LOCALE_HEADER) or ""
    setting = setting.strip().lower()
    if setting in ("zh", "en"):
        return setting
    # Any other setting counts as "auto".
    browser = (headers.get("accept-language") or "").split(",")[0].strip().lower()
    if not browser:
        return "zh"
    return "zh" if "zh" in browser else "en"
