"""The 2D replay's paths: round streams, smoke and fire tracks, the replay cache and the radar
pictures drawn from the demos."""

from __future__ import annotations

from library.demo_files import require_demo_file
from replay import radar
from replay.service import ReplayService, RoundRequest
from server.routing import ApiError, Request, bytes_response, coded_error, json_response

MAX_TICK = 2**31 - 1


def register(app) -> None:
    app.add_schema(radar.SCHEMA)
    app.context.services["replay"] = ReplayService(app.context)
    app.context.services["radar_pictures"] = radar.PictureCache()
    app.add_route("POST", "/api/demo/replay/binary", replay_binary)
    app.add_route("POST", "/api/demo/replay/effects", replay_effects)
    app.add_route("GET", "/api/demo/replay/cache", cache_info)
    app.add_route("DELETE", "/api/demo/replay/cache", cache_clear)
    # Pictures the interface shows by address (<img src>).
    app.add_route("GET", "/api/demo/radar-map/{map}", radar_map, embeddable=True)
    app.add_route("GET", "/api/demo/radar-map/", radar_map, embeddable=True)
    app.add_route("GET", "/api/demo/utility-mask/{map}", utility_mask, embeddable=True)
    app.add_route("GET", "/api/demo/utility-mask/", utility_mask, embeddable=True)


def _service(request: Request) -> ReplayService:
    return request.context.services["replay"]


def _tick(body: dict, key: str) -> int:
    value = body.get(key)
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= MAX_TICK:
        raise ApiError(400, f"'{key}' must be a tick (a whole number from 0)")
    return value


def _optional_text(body: dict, key: str) -> str | None:
    value = body.get(key)
    if value is None or isinstance(value, str):
        return value
    if isinstance(value, int) and not isinstance(value, bool):
        return str(value)
    raise ApiError(400, f"'{key}' must be a text or null")


def _round_request(request: Request) -> RoundRequest:
    body = request.json_object()
    path = require_demo_file(body.get("path"))
    start, end = _tick(body, "start_tick"), _tick(body, "end_tick")
    if end < start:
        raise ApiError(400, "'end_tick' is before 'start_tick'")
    fps = body.get("fps", 32)
    if isinstance(fps, bool) or not isinstance(fps, (int, float)) or not 0 < fps <= 128:
        raise ApiError(400, "'fps' must be a number above 0 and at most 128")
    return RoundRequest(str(path), start, end, float(fps), _optional_text(body, "pov_player_name"),
                        _optional_text(body, "pov_steamid64"))


def replay_binary(request: Request):
    result = _service(request).round_stream(_round_request(request))
    if isinstance(result, (bytes, bytearray)):
        return bytes_response(result, "application/octet-stream")
    return json_response(result)


def replay_effects(request: Request) -> dict:
    return _service(request).effects(_round_request(request))


def cache_info(request: Request) -> dict:
    return _service(request).usage()


def cache_clear(request: Request) -> dict:
    return _service(request).clear()


def _picture(request: Request, kind: str):
    name = request.path_params.get("map", "")
    frame = radar.map_frame(request.context.store, name)
    if frame is None:
        raise coded_error(404, "RADAR_IMAGE_MISSING", {"map": name},
                          message="No analysed demo of this map has player positions to draw it from")
    data = request.context.services["radar_pictures"].get(frame, kind)
    return bytes_response(data, "image/png", headers={"Cache-Control": "no-cache", "X-Radar-Source": "demo-positions"})


def radar_map(request: Request):
    return _picture(request, "radar")


def utility_mask(request: Request):
    return _picture(request, "mask")
