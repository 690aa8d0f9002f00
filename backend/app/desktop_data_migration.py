"""Prepares the data folder before the server starts: creates it and brings the library
database to this version's schema.

    python3 -I desktop_data_migration.py --appdata <APPDATA>     (data: <APPDATA>/CS2 Quorvis/data)
    python3 -I desktop_data_migration.py --data-dir <folder>

Exit codes: 0 done; 3 the data belongs to a newer version (reason on standard error); 1 any
other failure (reason on standard error); 2 usage.
"""

import argparse
import sys
from pathlib import Path

# Started with -I: the script's own folder is not on the import path.
sys.path.insert(0, str(Path(__file__).resolve().parent))

REFUSED_PREFIX = "desktop data migration refused:"


def data_dir_from(args) -> Path:
    if args.data_dir:
        return Path(args.data_dir)
    return Path(args.appdata) / "CS2 Quorvis" / "data"


def migrate(data_dir: Path) -> int:
    from server.owned_files import private_folder
    from store.database import Database, DataVersionTooNew
    try:
        private_folder(data_dir)
        private_folder(data_dir / "logs")
        before = Database.in_data_dir(data_dir)
    except DataVersionTooNew as error:
        print(f"{REFUSED_PREFIX} {error}", file=sys.stderr)
        return 3
    except Exception as error:  # every other failure: the reason for the shell's log
        print(f"desktop data migration failed: {type(error).__name__}: {error}", file=sys.stderr)
        return 1
    if before.recovered_from is not None:
        lost = ", ".join(before.salvage.lost()) if before.salvage else "all"
        print(f"the library database could not be read; it was kept as {before.recovered_from.name} "
              f"and a new one made with every row that still read (rows lost in: {lost or 'nothing'})",
              file=sys.stderr)
    print(f"data folder ready: {data_dir} (database {before.path.name})")
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Prepare the CS2 Quorvis data folder.")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--appdata", help="the user's application data folder")
    group.add_argument("--data-dir", help="the data folder itself")
    args = parser.parse_args(argv)
    return migrate(data_dir_from(args))


if __name__ == "__main__":
    sys.exit(main())
