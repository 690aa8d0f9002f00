"""Writing a generated source file that is committed, or checking that it is current.

The generators beside the parser's sources import this: write_or_check writes `text` to
`output`, or with `check` compares it with what is there and says which generator to run.
"""

import sys
from pathlib import Path


def write_or_check(output, text, check, generator):
    """Returns the exit code: 0 written or current, 1 when the committed file differs."""
    output = Path(output)
    if check:
        current = output.read_text(encoding="utf-8") if output.exists() else ""
        if current != text:
            print(f"{output} is out of date: run {generator}", file=sys.stderr)
            return 1
        return 0
    output.write_text(text, encoding="utf-8", newline="\n")
    return 0
