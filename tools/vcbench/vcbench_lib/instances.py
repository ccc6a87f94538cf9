"""What a campaign runs: seed lists, instance arguments, the optima index."""

import glob
import os
import re

from .common import FS_ERRORS, UsageError, show, warn

LIST_SUFFIXES = (".txt", ".list", ".lst")
MAX_SEEDS = 1_000_000
# vcsolve and most solvers take a seed as a C int.
MAX_SEED = 2**31 - 1


def parse_seeds(text):
    """'1-20', '1,3,5', '1-5,10' -> list of ints, in the order given."""
    seeds, seen = [], set()
    for part in text.split(","):
        part = part.strip()
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", part, re.ASCII)
        if not m:
            raise UsageError(f"bad seed list {text!r}: expected e.g. 1-20 or 1,3,5")
        lo = int(m.group(1))
        hi = int(m.group(2)) if m.group(2) is not None else lo
        if hi < lo:
            raise UsageError(f"bad seed range {part!r}: end before start")
        if hi > MAX_SEED:
            raise UsageError(f"seed {hi} is out of range (at most {MAX_SEED})")
        if len(seeds) + hi - lo + 1 > MAX_SEEDS:
            raise UsageError(f"seed list {text!r} has more than {MAX_SEEDS} seeds")
        for s in range(lo, hi + 1):
            if s in seen:
                raise UsageError(f"seed {s} is listed twice")
            seen.add(s)
            seeds.append(s)
    return seeds


def _has_glob(s):
    return any(c in s for c in "*?[")


def _expand_one(pattern, base, check):
    path = pattern if os.path.isabs(pattern) else os.path.join(base, pattern)
    # A file whose name holds *, ? or [ is itself, not a pattern.
    if _has_glob(pattern) and not os.path.isfile(path):
        found = sorted(p for p in glob.glob(path, recursive=True) if os.path.isfile(p))
        if not found:
            raise UsageError(f"no instance matches {show(pattern)}")
        return found
    if check and os.path.isdir(path):
        raise UsageError(f"instance {show(pattern)} is a folder; give its files, "
                         f"e.g. {show(os.path.join(pattern, '*'))}")
    if check and not os.path.isfile(path):
        raise UsageError(f"instance {show(pattern)} not found")
    return [path]


def _read_list(path, check):
    try:
        with open(path, encoding="utf-8", errors=FS_ERRORS) as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise UsageError(f"cannot read instance list {show(path)}: {e.strerror}")
    out = []
    base = os.path.dirname(path)
    for line in lines:
        entry = line.rstrip("\r")
        if not entry.strip() or entry.lstrip().startswith("#"):
            continue
        # A name may end in blanks; a list written by hand may have stray
        # ones. The exact name wins when it exists.
        exact = entry if os.path.isabs(entry) else os.path.join(base, entry)
        if entry != entry.strip() and not (check and os.path.isfile(exact)):
            entry = entry.strip()
        out.extend(_expand_one(entry, base, check))
    return out


def _looks_like_graph(path):
    """A .txt file whose first data line is numbers is a graph (SNAP's edge
    lists are .txt), not a list of instances."""
    try:
        with open(path, "rb") as f:
            head = f.read(65536)
    except OSError:
        return False
    for raw in head.split(b"\n"):
        line = raw.strip()
        if not line or line.startswith((b"#", b"%", b"c ")):
            continue
        return bool(re.fullmatch(rb"[\d\s.,;eE+-]+", line)) or line.startswith(b"p ")
    return False


def is_list_file(arg):
    if _has_glob(arg) or not arg.endswith(LIST_SUFFIXES) or not os.path.isfile(arg):
        return False
    return not (arg.endswith(".txt") and _looks_like_graph(arg))


def expand_instances(args, check=True):
    """Instance arguments -> list of paths.

    Each argument is a glob, '@FILE' or a FILE ending in .txt/.list/.lst
    (a list: one path or glob a line, relative to the list's folder; a .txt
    file that holds numbers is a graph instead), or one instance path.
    With check=False (ssh hosts) plain paths are not checked.
    """
    out = []
    for arg in args:
        if arg.startswith("@"):
            out.extend(_read_list(arg[1:], check))
        elif is_list_file(arg):
            out.extend(_read_list(arg, check))
        else:
            out.extend(_expand_one(arg, ".", check))
    seen, unique = set(), []
    for p in out:
        if p not in seen:
            seen.add(p)
            unique.append(p)
    if not unique:
        raise UsageError("no instances given")
    return unique


# -------------------------------------------------------------------- index

def read_index(path):
    """Rows of an index.tsv as dicts; the path column is 'path' or 'file'."""
    try:
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
    except OSError as e:
        raise UsageError(f"cannot read index {show(path)}: {e.strerror}")
    lines = [l for l in text.splitlines() if l.strip() and not l.startswith("#")]
    if not lines:
        raise UsageError(f"index {show(path)} is empty")
    header = lines[0].split("\t")
    pcol = next((c for c in ("path", "file") if c in header), header[0])
    ocol = next((c for c in ("known_opt_cover", "known_opt", "opt") if c in header), None)
    if ocol is None:
        raise UsageError(f"index {show(path)} has no known_opt_cover column")
    rows = []
    for lineno, line in enumerate(lines[1:], start=2):
        row = dict(zip(header, line.split("\t")))
        row["path"] = row.get(pcol, "")
        opt = row.get(ocol, "").strip()
        if opt and not re.fullmatch(r"\d+", opt, re.ASCII):
            raise UsageError(f"{show(path)}:{lineno}: known optimum {opt!r} is not a number")
        row["known_opt"] = int(opt) if opt else None
        # Only "optimal (...)" is a proven optimum; "best known (...)" or
        # "not proven optimal" is an upper bound.
        status = row.get("opt_status", "").strip().lower()
        row["opt_bound"] = bool(status) and not status.startswith("optimal")
        rows.append(row)
    return rows


def _strip_gz(p):
    return p[:-3] if p.endswith(".gz") else p


def _components(p):
    return [c for c in _strip_gz(os.path.normpath(p)).split(os.sep) if c not in ("", ".")]


AMBIGUOUS = object()  # several index rows match an instance equally well


def match_index(instance, rows, index_dir):
    """The index row for an instance, None, or AMBIGUOUS.

    First the same file (the index's paths are relative to its folder), then
    the longest common path suffix, so 'frb30-15-1.mis' and
    '/data/bhoslib/frb30-15-mis/frb30-15-1.mis' both find
    'bhoslib/frb30-15-mis/frb30-15-1.mis'; '.gz' is ignored. A tie is
    ambiguous and matches nothing.
    """
    real = _strip_gz(os.path.realpath(instance))
    for row in rows:
        if _strip_gz(os.path.realpath(os.path.join(index_dir, row["path"]))) == real:
            return row
    inst = _components(instance)
    best, best_len, tie = None, 0, False
    for row in rows:
        rc = _components(row["path"])
        k = 0
        while k < min(len(inst), len(rc)) and inst[-1 - k] == rc[-1 - k]:
            k += 1
        if k > best_len:
            best, best_len, tie = row, k, False
        elif k == best_len and k > 0:
            tie = True
    return AMBIGUOUS if tie else best


def index_entry(instance, rows, index_dir, complement=False):
    """(optimum, bound, None) for the graph the solver solves: the instance
    itself, or with complement=True (vcsolve --complement) its complement
    graph; bound is True when the index gives the value as best known only
    (an upper bound on the optimum). (None, False, why) when the rows have
    a value that cannot be used, and (None, False, None) when no row matches
    or its value is empty."""
    row = match_index(instance, rows, index_dir)
    if row is AMBIGUOUS:
        return None, False, "several index rows match equally; no known optimum"
    if row is None:
        return None, False, None
    # The DIMACS clique sets list the cover size of the complement graph.
    if ("complement" in row.get("kind", "")) != complement:
        return None, False, (f"the index's optimum is for the "
                             f"{'graph itself' if complement else 'complement graph'}; ignored")
    opt = row["known_opt"]
    return opt, opt is not None and row.get("opt_bound", False), None


def index_optimum(instance, rows, index_dir, complement=False):
    """index_entry without the bound: (optimum, why)."""
    opt, _, why = index_entry(instance, rows, index_dir, complement)
    return opt, why


def known_entry(instance, rows, index_dir, complement=False):
    """index_entry's (optimum, bound), saying why a matching row's is not used."""
    opt, bound, why = index_entry(instance, rows, index_dir, complement)
    if why:
        warn(f"{show(instance)}: {why}")
    return opt, bound


def known_optimum(instance, rows, index_dir, complement=False):
    return known_entry(instance, rows, index_dir, complement)[0]


GRAPH_SUFFIXES = (".gz", ".mis", ".clq", ".dimacs", ".col", ".gr", ".txt", ".mtx",
                  ".graph", ".metis", ".edges", ".el", ".hgr")


def family_of(path):
    """An instance's family: its name without suffixes and without a final
    number, so frb30-15-1.mis -> frb30-15 and brock200_2.clq -> brock200."""
    name = os.path.basename(path)
    changed = True
    while changed:
        changed = False
        for suffix in GRAPH_SUFFIXES:
            if name.endswith(suffix) and len(name) > len(suffix):
                name = name[:-len(suffix)]
                changed = True
    return re.sub(r"[-_.]\d+$", "", name) or name
