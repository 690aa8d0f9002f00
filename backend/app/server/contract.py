"""The paths the desktop shell relies on: runtime state, the exit question and shutdown."""

from __future__ import annotations

import os
import time

from server.routing import Request

STARTED = time.time()


def register(app) -> None:
    app.add_route("GET", "/api/app/runtime-state", runtime_state)
    app.add_route("POST", "/api/app/prepare-exit", prepare_exit)
    app.add_route("POST", "/api/app/shutdown", shutdown)
    app.add_route("GET", "/api/health", runtime_state)


def runtime_state(request: Request) -> dict:
    ctx = request.context
    return {
        "instance_id": ctx.instance_id,
        "edition": ctx.edition,
        "pid": os.getpid(),
        "port": ctx.port,
        "started_at": STARTED,
        "stopping": ctx.activity.stopping,
        "busy": [{"kind": a.kind, "label": a.label, "writing": a.writing} for a in ctx.activity.all()],
    }


def _english(request: Request) -> bool:
    return (request.headers.get("x-cs2-quorvis-locale") or "").lower() == "en"


def prepare_exit(request: Request) -> dict:
    ctx = request.context
    writers = ctx.activity.writers()
    if not writers:
        return {"instance_id": ctx.instance_id, "allowed": True, "message": ""}
    labels = "、".join(sorted({w.label or w.kind for w in writers}))
    if _english(request):
        message = f"Analysis results are being saved ({labels}). Please wait a moment and exit again."
    else:
        message = f"正在保存分析结果（{labels}），请稍候再退出。"
    return {"instance_id": ctx.instance_id, "allowed": False, "message": message}


def shutdown(request: Request) -> dict:
    ctx = request.context
    ctx.activity.stopping = True
    ctx.shutdown_requested.set()
    return {"ok": True, "instance_id": ctx.instance_id}
