"""Figures: the run-time distribution to the optimum and the anytime curve,
in PNG, PDF and SVG. matplotlib (Debian's python3-matplotlib) is optional:
without it the tables are still written."""

import math
import os

from .campaign import parse_trace
from .report import gap_pct

FORMATS = ("png", "pdf", "svg")


def best_over_time(points):
    """Trace points -> [(time, best size so far)], one per improvement."""
    out, best = [], None
    for t, _, size in sorted(points):
        if best is None or size < best:
            best = size
            out.append((t, size))
    return out


def anytime_curve(runs, grid):
    """The mean relative gap in % at each time of grid.

    runs: [(curve, ref)] with curve from best_over_time and ref the size the
    gap is measured against (the optimum or the best found). A run's gap at
    time t is that of its best cover at or before t. The mean is defined once
    every run has its first cover: before that the value is None, since
    averaging only the runs that have one would flatter the early part.
    """
    out = []
    for t in grid:
        gaps = []
        for curve, ref in runs:
            size = None
            for ct, s in curve:
                if ct > t:
                    break
                size = s
            if size is None:
                gaps = None
                break
            gaps.append(gap_pct(size, ref) if ref else (0.0 if size == ref else math.inf))
        out.append(None if not gaps else sum(gaps) / len(gaps))
    return out


def time_grid(start, end, points=200):
    start = max(start, 1e-6)
    end = max(end, start * 1.001)
    return [start * (end / start) ** (i / (points - 1)) for i in range(points)]


def styles(n):
    """n distinct (colour, line style) pairs: tab10 while it lasts, then
    evenly spaced hues, with the line style changing every ten."""
    from matplotlib import colormaps
    if n <= 10:
        colours = [colormaps["tab10"](i) for i in range(n)]
    elif n <= 20:
        colours = [colormaps["tab20"](i) for i in range(n)]
    else:
        colours = [colormaps["turbo"](0.05 + 0.9 * i / (n - 1)) for i in range(n)]
    dashes = ["-", "--", "-.", ":"]
    return [(c, dashes[(i // 10) % len(dashes)]) for i, c in enumerate(colours)]


def _save(fig, out, stem):
    written = []
    for ext in FORMATS:
        name = f"{stem}.{ext}"
        fig.savefig(os.path.join(out, name), dpi=200, bbox_inches="tight")
        written.append(name)
    return written


def _drawable(text):
    """A label matplotlib can write in every format: a file name's bytes
    that are not UTF-8 (kept by Python as lone surrogates, which the PDF
    and SVG writers refuse) shown as \\xNN."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")


def _legend(ax):
    # Outside the axes, so that no curve is hidden, however many there are.
    handles, labels = ax.get_legend_handles_labels()
    labels = [_drawable(label) for label in labels]
    ax.legend(handles, labels, loc="upper left", bbox_to_anchor=(1.02, 1.0),
              fontsize="small", frameon=False, ncol=1 if len(labels) <= 25 else 2)


LINES = ("instance", "family", "config")


def lines_of(rows, campaigns, by=None):
    """[(label, rows)]: what each line of a figure pools. By default each
    instance of a single campaign, or each campaign (all its instances) when
    several are compared; by='family' pools each family's instances (per
    campaign when several)."""
    by = by or ("instance" if len(campaigns) == 1 else "config")
    several = len(campaigns) > 1
    if by == "config":
        return [(c["label"], [r for r in rows if r["config"] == c["label"]]) for c in campaigns]
    groups = {}
    for r in rows:
        key = r[by] if not several else f"{r['config']}: {r[by]}"
        groups.setdefault(key, []).append(r)
    return list(groups.items())


def plot(out, rows, campaigns, by=None):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        # Text stays text in SVG (searchable, editable for a paper); fonts
        # are embedded in the PDF.
        matplotlib.rcParams["svg.fonttype"] = "none"
        matplotlib.rcParams["pdf.fonttype"] = 42
    except ImportError:
        print("matplotlib not available: no plots (Debian package python3-matplotlib)")
        return []
    written = []
    lines = lines_of(rows, campaigns, by)
    style = styles(len(lines))
    limit = max(r["_time_limit"] for r in rows) if rows else 1

    fig, ax = plt.subplots(figsize=(7, 4.5))
    positive = [t for r in rows for t in r["_success_times"] if t > 0]
    # CPU times of 0 are real (a run faster than the clock's resolution):
    # a symmetric-log axis shows them at 0 instead of piling them up at an
    # invented lower bound.
    linthresh = 10 ** math.floor(math.log10(min(positive))) if positive else 1e-3
    drawn = censored = False
    for (label, rs), (colour, dash) in zip(lines, style):
        total = sum(r["runs"] for r in rs)
        ts = sorted(t for r in rs for t in r["_success_times"])
        if not total:
            continue
        xs = [0.0] + ts + [limit]
        ys = [0.0] + [(i + 1) / total for i in range(len(ts))] + [len(ts) / total]
        ax.step(xs, ys, where="post", color=colour, linestyle=dash,
                label=f"{label} ({len(ts)}/{total} runs)")
        if len(ts) < total:
            # The runs that did not reach the optimum are censored at the
            # time limit: the curve stops below 1 there.
            ax.plot([limit], [len(ts) / total], marker="x", color=colour, linestyle="none")
            censored = True
        drawn = True
    if drawn:
        if censored:
            ax.plot([], [], marker="x", color="grey", linestyle="none",
                    label="censored at the time limit")
        ax.set_xscale("symlog", linthresh=linthresh)
        ax.set_xlim(0, limit * 1.05)
        ax.set_xlabel("CPU time (s)")
        ax.set_ylabel("fraction of runs at the optimum")
        ax.set_ylim(0, 1.02)
        ax.set_title("Run-time distribution to the optimum")
        ax.grid(True, alpha=0.3)
        _legend(ax)
        written += _save(fig, out, "rtd")
    plt.close(fig)

    fig, ax = plt.subplots(figsize=(7, 4.5))
    drawn = False
    for (label, rs), (colour, dash) in zip(lines, style):
        runs = []
        for r in rs:
            if r["_ref"] is None:
                continue
            for rec in r["_runs"]:
                c = best_over_time(parse_trace(rec.get("_trace_text") or ""))
                if c:
                    runs.append((c, r["_ref"]))
        if not runs:
            continue
        start = max(c[0][0] for c, _ in runs)
        grid = time_grid(start, max(max(c[-1][0] for c, _ in runs), limit))
        ys = anytime_curve(runs, grid)
        ax.step(grid, ys, where="post", color=colour, linestyle=dash,
                label=f"{label} ({len(runs)} runs)")
        drawn = True
    if drawn:
        ax.set_xscale("log")
        ax.set_yscale("symlog", linthresh=0.1)
        ax.set_ylim(bottom=0)
        ax.set_xlabel("CPU time (s)")
        ax.set_ylabel("mean gap to the optimum or best found (%)")
        ax.set_title("Anytime behaviour (best cover so far)")
        ax.grid(True, alpha=0.3)
        _legend(ax)
        written += _save(fig, out, "anytime")
    plt.close(fig)
    return written
