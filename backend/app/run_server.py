"""The analysis backend: HTTP on 127.0.0.1 (CS2_QUORVIS_PORT, default 19871)."""

import sys

import bootstrap

bootstrap.setup_path()

if __name__ == "__main__":
    from server.main import main
    sys.exit(main())
