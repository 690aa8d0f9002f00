"""Test stand-in of the backend's data migration: exits with STANDIN_MIGRATION_CODE (0 by
default) after writing STANDIN_MIGRATION_STDERR to standard error; records its arguments in
STANDIN_MIGRATION_ARGS when that names a file."""
import os
import sys

args_file = os.environ.get("STANDIN_MIGRATION_ARGS")
if args_file:
    with open(args_file, "w", encoding="utf-8") as f:
        f.write("isolated=%d\n" % sys.flags.isolated + "\n".join(sys.argv))
sys.stderr.write(os.environ.get("STANDIN_MIGRATION_STDERR", ""))
sys.stdout.write("migration output is discarded\n")
sys.exit(int(os.environ.get("STANDIN_MIGRATION_CODE", "0")))
