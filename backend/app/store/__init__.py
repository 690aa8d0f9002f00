"""The one SQLite database in the data folder: connections, transactions and the schema."""

from store.database import Database, SCHEMA_VERSION, DataVersionTooNew

__all__ = ["Database", "SCHEMA_VERSION", "DataVersionTooNew"]
