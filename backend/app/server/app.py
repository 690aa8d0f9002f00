"""Builds the server: the context from the environment and the routes of every area package."""

from __future__ import annotations

import importlib
import logging
from typing import Any, Callable

from server.context import AppContext
from server.routing import Handler, Router

log = logging.getLogger("vantora.app")

# Each module has ``register(app)``. Missing ones (an area not built yet) are skipped.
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


class App:
    """What ``register(app)`` receives."""

    def __init__(self, context: AppContext, router: Router | None = None) -> None:
        self.context = context
        self.router = router or Router()

    def add_route(self, method: str, pattern: str, handler: Handler, *, streaming: bool = False) -> None:
        self.router.add_route(method, pattern, handler, streaming=streaming)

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


def register_areas(app: App, modules: tuple[str, ...] = AREA_MODULES) -> list[str]:
    loaded = []
    for name in modules:
        try:
            module = importlib.import_module(name)
        except ModuleNotFoundError as error:
            if error.name and (name == error.name or name.startswith(error.name + ".")):
                log.info("area %s is not present", name)
                continue
            raise
        module.register(app)
        loaded.append(name)
    return loaded
