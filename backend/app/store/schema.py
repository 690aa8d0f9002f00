"""The library database's tables. ``upgrade`` moves a file from any older version to the current one."""

from __future__ import annotations

import sqlite3

SCHEMA_VERSION = 3

_VERSION_1 = """
CREATE TABLE IF NOT EXISTS demos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL UNIQUE,
    filename TEXT NOT NULL,
    display_name TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL DEFAULT '',
    file_size INTEGER,
    file_mtime REAL,
    status TEXT NOT NULL DEFAULT 'loaded',
    error_msg TEXT NOT NULL DEFAULT '',
    error_text TEXT NOT NULL DEFAULT '',
    map_name TEXT NOT NULL DEFAULT '',
    total_rounds INTEGER,
    duration_mins REAL,
    match_date TEXT,
    parsed_at TEXT,
    added_at TEXT NOT NULL,
    team_a_name TEXT NOT NULL DEFAULT '',
    team_b_name TEXT NOT NULL DEFAULT '',
    team_a_score INTEGER,
    team_b_score INTEGER,
    header_json TEXT NOT NULL DEFAULT '{}',
    primary_target TEXT NOT NULL DEFAULT '',
    analyzed_targets_json TEXT NOT NULL DEFAULT '[]',
    analysis_index INTEGER,
    has_player_keyboard_input INTEGER,
    remark TEXT NOT NULL DEFAULT '',
    clip_count INTEGER NOT NULL DEFAULT 0,
    has_result INTEGER NOT NULL DEFAULT 0,
    four_k_count INTEGER NOT NULL DEFAULT 0,
    five_k_count INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS demos_map ON demos(map_name);
CREATE TABLE IF NOT EXISTS demo_players (
    demo_id INTEGER NOT NULL REFERENCES demos(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    steamid64 TEXT NOT NULL,
    name TEXT NOT NULL,
    team_number INTEGER,
    kills INTEGER,
    deaths INTEGER,
    assists INTEGER,
    PRIMARY KEY (demo_id, position)
);
CREATE INDEX IF NOT EXISTS demo_players_steamid ON demo_players(steamid64);
CREATE TABLE IF NOT EXISTS discovered (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL UNIQUE,
    filename TEXT NOT NULL,
    folder TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT '',
    file_size INTEGER,
    file_mtime REAL,
    map_name TEXT NOT NULL DEFAULT '',
    header_json TEXT NOT NULL DEFAULT '{}',
    added_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    parent_id INTEGER,
    name TEXT NOT NULL DEFAULT '',
    body_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS documents_kind ON documents(kind, parent_id, updated_at);
CREATE TABLE IF NOT EXISTS recorded_clips (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL,
    body_json TEXT NOT NULL DEFAULT '{}',
    duration_sec REAL,
    created_at TEXT NOT NULL
);
"""

# The parameters of a card's error text (``{"path": …}`` for a file that is gone, the reason a
# file is not a demo), so that the interface can fill the text.
_VERSION_2 = """
ALTER TABLE demos ADD COLUMN error_params_json TEXT NOT NULL DEFAULT '{}';
"""

# The fingerprint of a card's file (``library.demo_files.fingerprint``): a card follows its file
# when it is renamed or moved, and a second file of the same content is shown as a copy.
_VERSION_3 = """
ALTER TABLE demos ADD COLUMN content_fingerprint TEXT;
CREATE INDEX IF NOT EXISTS demos_content ON demos(file_size, content_fingerprint);
"""

_UPGRADES = {0: _VERSION_1, 1: _VERSION_2, 2: _VERSION_3}


def upgrade(conn: sqlite3.Connection, version: int) -> None:
    from store.database import _statements
    while version < SCHEMA_VERSION:
        for statement in _statements(_UPGRADES[version]):
            conn.execute(statement)
        version += 1
