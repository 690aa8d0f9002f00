"""Who may talk to the server: loopback ``Host`` with our port, and a short list of origins."""

from __future__ import annotations

SHELL_ORIGIN = "corvane://localhost"
DEV_ORIGINS = ("http://localhost:5173", "http://127.0.0.1:5173")
ALLOWED_HEADERS = "Content-Type, X-CS2-Quorvis-Locale"
ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS"


def host_allowed(host: str | None, port: int) -> bool:
    """True for ``127.0.0.1:<port>`` and ``localhost:<port>`` (any letter case)."""
    if not host:
        return False
    return host.strip().lower() in (f"127.0.0.1:{port}", f"localhost:{port}")


def allowed_origins(port: int) -> tuple[str, ...]:
    return (SHELL_ORIGIN, *DEV_ORIGINS, f"http://127.0.0.1:{port}", f"http://localhost:{port}")


def origin_allowed(origin: str | None, port: int) -> bool:
    """No ``Origin`` (the shell's own client, curl) is allowed; a present one must be listed."""
    if origin is None:
        return True
    return origin.strip().lower() in allowed_origins(port)


def cors_headers(origin: str | None, port: int, preflight: bool = False) -> dict[str, str]:
    if origin is None or not origin_allowed(origin, port):
        return {}
    headers = {"Access-Control-Allow-Origin": origin.strip(), "Vary": "Origin"}
    if preflight:
        headers.update({
            "Access-Control-Allow-Methods": ALLOWED_METHODS,
            "Access-Control-Allow-Headers": ALLOWED_HEADERS,
            "Access-Control-Max-Age": "600",
        })
    return headers
