"""Documents of the editors (projects, snapshots, presets, montage drafts) as JSON in SQLite."""

from __future__ import annotations

import json
from typing import Any

from library.records import now_iso

MAX_DOCUMENT_BYTES = 8 * 1024 * 1024


def _row(row) -> dict | None:
    if row is None:
        return None
    return {"id": row["id"], "kind": row["kind"], "parent_id": row["parent_id"], "name": row["name"],
            "body": json.loads(row["body_json"]), "created_at": row["created_at"], "updated_at": row["updated_at"]}


class DocumentTooLarge(ValueError):
    """A document above ``MAX_DOCUMENT_BYTES``."""


def encode(body: Any) -> str:
    text = json.dumps(body, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    if len(text.encode("utf-8")) > MAX_DOCUMENT_BYTES:
        raise DocumentTooLarge(f"the document is larger than {MAX_DOCUMENT_BYTES} bytes")
    return text


def create(conn, kind: str, name: str, body: Any, parent_id: int | None = None) -> dict:
    stamp = now_iso()
    cursor = conn.execute(
        "INSERT INTO documents (kind, parent_id, name, body_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        (kind, parent_id, name, encode(body), stamp, stamp))
    return get(conn, kind, cursor.lastrowid)


def get(conn, kind: str, doc_id: int) -> dict | None:
    return _row(conn.execute("SELECT * FROM documents WHERE kind = ? AND id = ?", (kind, doc_id)).fetchone())


def update(conn, kind: str, doc_id: int, name: str, body: Any) -> dict | None:
    cursor = conn.execute("UPDATE documents SET name = ?, body_json = ?, updated_at = ? WHERE kind = ? AND id = ?",
                          (name, encode(body), now_iso(), kind, doc_id))
    return get(conn, kind, doc_id) if cursor.rowcount else None


def delete(conn, kind: str, doc_id: int) -> bool:
    conn.execute("DELETE FROM documents WHERE parent_id = ? AND kind LIKE ?", (doc_id, kind + "%"))
    return conn.execute("DELETE FROM documents WHERE kind = ? AND id = ?", (kind, doc_id)).rowcount > 0


def listing(conn, kind: str, limit: int, offset: int, parent_id: int | None = None) -> tuple[list[dict], int]:
    where, values = "kind = ?", [kind]
    if parent_id is not None:
        where += " AND parent_id = ?"
        values.append(parent_id)
    total = conn.execute(f"SELECT COUNT(*) FROM documents WHERE {where}", values).fetchone()[0]
    rows = conn.execute(f"SELECT * FROM documents WHERE {where} ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?",
                        [*values, limit, offset]).fetchall()
    return [_row(r) for r in rows], total


def trim_children(conn, kind: str, parent_id: int, keep: int) -> None:
    conn.execute("DELETE FROM documents WHERE kind = ? AND parent_id = ? AND id NOT IN "
                 "(SELECT id FROM documents WHERE kind = ? AND parent_id = ? ORDER BY id DESC LIMIT ?)",
                 (kind, parent_id, kind, parent_id, keep))
