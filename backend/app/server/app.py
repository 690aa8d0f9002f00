"""Builds the server: the context from the environment and the routes of every area package."""

from __future__ import annotations

import importlib
import logging
from typing import Any, Callable

from server.context import AppContext
from server.routing import Handler, Router

log = logging.getLogger("vantora.app")

# Each module has ``register(app)``. A missing one stops the start (a typo must not drop a
# whole API area), unless it is listed in ``OPTIONAL_AREAS``.
AREA_MODULES = (
    "server.contract",
    "configuration.routes",
    "library.routes",
    "storage.routes",
    "analysis.routes",
    "replay.routes",
    "cosmetics.routes",
    "snipline.routes",
    "refusals.routes",   # last: refuses only paths no area answers
)
OPTIONAL_AREAS: frozenset[str] = frozenset()


class AreaMissing(RuntimeError):
    """An area module the server needs is not there."""


class App:
    """What ``register(app)`` receives."""

    def __init__(self, context: AppContext, router: Router | None = None) -> None:
        self.context = context
        self.router = router or Router()

    def add_route(self, method: str, pattern: str, handler: Handler, *, streaming: bool = False,
                  embeddable: bool = False) -> None:
        self.router.add_route(method, pattern, handler, streaming=streaming, embeddable=embeddable)

    def add_route_if_absent(self, method: str, pattern: str, handler: Handler) -> bool:
        if any(r.method == method.upper() and r.pattern == pattern for r in self.router.routes()):
            return False
        self.router.add_route(method, pattern, handler)
        return True

    def route(self, method: str, pattern: str, **options: Any) -> Callable[[Handler], Handler]:
        return self.router.route(method, pattern, **options)

    def add_schema(self, ddl: str) -> None:
        """An area's own tables (``CREATE TABLE IF NOT EXISTS …``) in the library database."""
        self.context.store.ensure_schema(ddl)


def register_areas(app: App, modules: tuple[str, ...] = AREA_MODULES,
                   optional: frozenset[str] = OPTIONAL_AREAS) -> list[str]:
    loaded = []
    for name in modules:
        try:
            module = importlib.import_module(name)
        except ModuleNotFoundError as error:
            if not (error.name and (name == error.name or name.startswith(error.name + "."))):
                raise   # the area is there but something it imports is not
            if name not in optional:
                raise AreaMissing(f"the API area {name} is missing ({error})") from None
            log.info("optional area %s is not present", name)
            continue
        module.register(app)
        loaded.append(name)
    return loaded
