"""The clip editor's services of one backend, made once when the area registers."""

from __future__ import annotations

import os
from pathlib import Path

from media import media_of
from server.main import web_folder
from snipline.assets import Assets
from snipline.exports import Exports
from snipline.fonts import Fonts
from snipline.leftovers import remove_leftovers
from snipline.previews import Previews
from snipline.storage_move import StorageMoves
from snipline.store import SCHEMA, EditorFolder
from snipline.waveform import Waveforms


class Snipline:
    def __init__(self, context) -> None:
        self.context = context
        self.media = media_of(context)
        self.folder = EditorFolder(context)
        self.assets = Assets(context.store, self.media.prober, self.folder)
        self.previews = Previews(self.folder, self.media, context.store)
        self.waveforms = Waveforms(self.folder, self.media)
        web = web_folder(os.environ)
        self.fonts = _Fonts(self.folder, web / "fonts" if web and (web / "fonts").is_dir() else None)
        self.exports = Exports(context, self.media, self.assets, self.fonts, self.folder)
        self.storage = StorageMoves(context, self.folder)
        remove_leftovers(self.folder.path, self.assets.file_paths())   # once a move cut short is settled
        stopping = context.services.setdefault("stopping", [])
        # Before the media processes end: the jobs are marked interrupted, not failed.
        stopping.insert(0, self.exports.stop)
        stopping.insert(1, self.previews.stop)


class _Fonts(Fonts):
    """Fonts written out of collections go to the editor's folder, wherever it is now."""

    def __init__(self, folder: EditorFolder, bundled: Path | None) -> None:
        super().__init__(folder.path / "fonts", bundled)
        self._editor = folder

    def resolve(self, face_id: str) -> Path:
        with self._editor.writing():   # a face written out goes where the folder is now
            self.folder = self._editor.path / "fonts"
            return super().resolve(face_id)


def area_of(context) -> Snipline:
    return context.services["snipline"]


def install(app) -> Snipline:
    app.add_schema(SCHEMA)
    area = Snipline(app.context)
    app.context.services["snipline"] = area
    return area
