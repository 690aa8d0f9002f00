"""Who may talk to the server: loopback ``Host`` with our port, a short list of origins, and no
request a foreign page started.

Browsers tell where a request comes from in ``Sec-Fetch-Site``. A page of another site can make
the browser send requests here (an ``<img src>``, a form, a link) without being able to read the
answers; those are refused unless their ``Origin`` is one we trust. Loads a page makes by address
(``<img>``, ``<video>``) send no ``Origin`` at all, even from the shell's own page, so the
addresses the interface uses that way are taken as they are: they only read.
"""

from __future__ import annotations

from typing import Mapping

SHELL_ORIGIN = "corvane://localhost"
# The development server of the interface: trusted only by a backend started for development.
DEV_ORIGINS = ("http://localhost:5173", "http://127.0.0.1:5173")
DEVELOPMENT_VARIABLE = "VANTORA_DEVELOPMENT"
ALLOWED_HEADERS = "Content-Type, X-CS2-Quorvis-Locale"
ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS"
_FOREIGN_SITES = ("cross-site", "same-site")


def development_mode(env: Mapping[str, str]) -> bool:
    return env.get(DEVELOPMENT_VARIABLE, "") == "1"


def host_allowed(host: str | None, port: int) -> bool:
    """True for ``127.0.0.1:<port>`` and ``localhost:<port>`` (any letter case)."""
    if not host:
        return False
    return host.strip().lower() in (f"127.0.0.1:{port}", f"localhost:{port}")


def allowed_origins(port: int, development: bool = False) -> tuple[str, ...]:
    own = (SHELL_ORIGIN, f"http://127.0.0.1:{port}", f"http://localhost:{port}")
    return own + DEV_ORIGINS if development else own


def origin_allowed(origin: str | None, port: int, development: bool = False) -> bool:
    """No ``Origin`` (the shell's own client, curl) is allowed; a present one must be listed."""
    if origin is None:
        return True
    return origin.strip().lower() in allowed_origins(port, development)


def foreign_request(headers: Mapping[str, str], port: int, development: bool, *, method: str,
                    embeddable: bool) -> bool:
    """True for a request another site's page made (``Sec-Fetch-Site`` cross-site or same-site)
    without a trusted ``Origin``; a media load of an embeddable address is let through."""
    site = (headers.get("Sec-Fetch-Site") or "").strip().lower()
    if site not in _FOREIGN_SITES:
        return False          # same-origin, typed by the user ("none"), or not a browser
    origin = headers.get("Origin")
    if origin is not None:
        return not origin_allowed(origin, port, development)
    mode = (headers.get("Sec-Fetch-Mode") or "").strip().lower()
    return not (embeddable and method in ("GET", "HEAD") and mode == "no-cors")


def cors_headers(origin: str | None, port: int, preflight: bool = False, development: bool = False) -> dict[str, str]:
    if origin is None or not origin_allowed(origin, port, development):
        return {}
    headers = {"Access-Control-Allow-Origin": origin.strip(), "Vary": "Origin"}
    if preflight:
        headers.update({
            "Access-Control-Allow-Methods": ALLOWED_METHODS,
            "Access-Control-Allow-Headers": ALLOWED_HEADERS,
            "Access-Control-Max-Age": "600",
        })
    return headers
