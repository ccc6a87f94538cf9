"""What every section shares: errors, exit statuses, file writing."""

import os
import sys
import tempfile
from decimal import Decimal

# Exit statuses. Only EXIT_INCOMPLETE means "run the same command again":
# everything else would fail the same way on a rerun.
EXIT_OK = 0
EXIT_INCOMPLETE = 1     # tasks pending or interrupted: run again to resume
EXIT_USAGE = 2          # bad usage, unreadable or damaged input
EXIT_FAILED = 3         # every task ran, but some solver runs failed
EXIT_BUSY = 4           # another vcbench is working on the results folder

# File names may hold any bytes; Python carries the undecodable ones as lone
# surrogates, and they go back to disk as the same bytes.
FS_ERRORS = "surrogateescape"


class UsageError(Exception):
    """Bad arguments or unreadable input: reported in one line, exit 2."""

    status = EXIT_USAGE


class BusyError(UsageError):
    status = EXIT_BUSY


def warn(msg):
    print("vcbench: " + msg, file=sys.stderr, flush=True)


def show(path):
    """A path as it may go into a message: control characters escaped."""
    text = os.fspath(path)
    if text.isprintable():
        return text
    return repr(text)


def write_atomic(path, text, mode=0o644):
    """Write a file whole or not at all (a unique temporary file beside it,
    so that two readers rebuilding it at once do not clash)."""
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".",
                               suffix=".tmp")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", errors=FS_ERRORS, newline="") as f:
            f.write(text)
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def read_text(path):
    """A file's text, or None when it does not exist."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def to_int(s):
    try:
        return int(s)
    except (TypeError, ValueError):
        return None


def fmt_time(seconds):
    # Plain decimals: solvers (vcsolve among them) and GNU parallel refuse
    # the exponent that "g" gives from 1e6 on.
    text = format(Decimal(repr(float(seconds))), "f")
    return text[:-2] if text.endswith(".0") else text
