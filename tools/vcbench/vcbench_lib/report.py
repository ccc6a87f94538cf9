"""Tables: one campaign, or several side by side (one column group each),
per instance and per family."""

import csv
import io
import os
import statistics

from .common import fmt_time
from .instances import family_of


def short_names(paths):
    """The shortest path suffixes that still tell the instances apart."""
    comps = {p: [c for c in os.path.normpath(p).split(os.sep) if c] or [p] for p in paths}
    k = 1
    while True:
        names = {p: "/".join(c[-k:]) for p, c in comps.items()}
        if len(set(names.values())) == len(names) or k > max(len(c) for c in comps.values()):
            return names
        k += 1


def good_runs(runs):
    """Runs with a cover that counts: vcsolve's only when it verified it;
    another solver's (verified None: nobody checked) as it reports it."""
    return [r for r in runs if r.get("status") == "ok" and _is_count(r.get("size"))
            and (r.get("verified") is True or ("verified" in r and r["verified"] is None))]


def _is_count(v):
    return isinstance(v, int) and not isinstance(v, bool) and v >= 0


def gap_pct(size, ref):
    """How far size is above ref, in % of ref."""
    if size is None or ref is None:
        return None
    if ref == 0:
        return 0.0 if size == 0 else None
    return 100.0 * (size - ref) / ref


def instance_keys(campaigns):
    """Instances of several campaigns matched by path, or by file name when
    the campaigns ran on machines with other folders. -> ({(c, path): key}, keys)."""
    by_name = all(len({os.path.basename(i["path"]) for i in c["camp"]["instances"]})
                  == len(c["camp"]["instances"]) for c in campaigns)
    paths = [[i["path"] for i in c["camp"]["instances"]] for c in campaigns]
    shared = set(paths[0]).intersection(*paths[1:]) if paths else set()
    use_name = len(campaigns) > 1 and by_name and len(shared) < len(set().union(*paths))
    mapping, order = {}, []
    for ci, ps in enumerate(paths):
        for p in ps:
            key = os.path.basename(p) if use_name else p
            mapping[(ci, p)] = key
            if key not in order:
                order.append(key)
    return mapping, order


def summarize(campaigns):
    """Rows per (instance, campaign), in instance order then campaign order.

    Success means reaching the known optimum, or, with none, the best size
    found by any of the campaigns compared (marked by success_ref 'best')."""
    mapping, keys = instance_keys(campaigns)
    runs = {}
    for ci, c in enumerate(campaigns):
        for r in c["recs"]:
            key = mapping.get((ci, r["instance"]))
            if key is not None:
                runs.setdefault((key, ci), []).append(r)
    known, bound, best_any, first, tasks = {}, {}, {}, {}, {}
    for ci, c in enumerate(campaigns):
        for i in c["camp"]["instances"]:
            key = mapping[(ci, i["path"])]
            first.setdefault(key, i["path"])
            opt = c["known"].get(i["path"])
            if opt is not None and key not in known:
                known[key] = opt
                bound[key] = bool(c.get("bound", {}).get(i["path"]))
        for t in c["camp"]["tasks"]:
            key = mapping.get((ci, t["instance"]))
            tasks[(key, ci)] = tasks.get((key, ci), 0) + 1
    for (key, ci), rs in runs.items():
        sizes = [r["size"] for r in good_runs(rs)]
        if sizes:
            best_any[key] = min(best_any.get(key, sizes[0]), *sizes)
    names = short_names(keys)
    rows = []
    for key in keys:
        for ci, c in enumerate(campaigns):
            if not any(mapping.get((ci, i["path"])) == key for i in c["camp"]["instances"]):
                continue
            rs = runs.get((key, ci), [])
            good = good_runs(rs)
            sizes = [r["size"] for r in good]
            opt = known.get(key)
            ref = opt if opt is not None else best_any.get(key)
            succ = [r for r in good if ref is not None and r["size"] <= ref]
            times = [float(r["cpu_time"]) for r in succ if _num(r.get("cpu_time"))]
            totals = [float(r["total_cpu"]) for r in succ if _num(r.get("total_cpu"))]
            steps = [int(r["step"]) for r in succ if _num(r.get("step"))]
            info = next((r for r in rs if r.get("n") is not None), rs[0] if rs else {})
            avg = statistics.mean(sizes) if sizes else None
            # Success is out of every run the campaign asked for: a run that
            # failed, timed out or has not finished yet did not succeed.
            total = max(tasks.get((key, ci), 0), len(rs))
            signals = {}
            for r in rs:
                if r.get("status") == "error" and r.get("signal"):
                    signals[r["signal"]] = signals.get(r["signal"], 0) + 1
            rows.append({
                "config": c["label"], "instance": names[key], "path": first[key],
                "family": family_of(key),
                "n": info.get("n"), "m": info.get("m"), "known_opt": opt,
                "runs": total, "best": min(sizes) if sizes else None, "avg_size": avg,
                "mean_gap_pct": gap_pct(avg, ref),
                "successes": len(succ),
                "success_rate": len(succ) / total if total else None,
                "success_ref": ("best" if opt is None else
                                "best_known" if bound.get(key) else "known"),
                "avg_cpu_time": statistics.mean(times) if times else None,
                "median_cpu_time": statistics.median(times) if times else None,
                "avg_steps": statistics.mean(steps) if steps else None,
                "median_steps": statistics.median(steps) if steps else None,
                "median_total_cpu": statistics.median(totals) if totals else None,
                "unverified": sum(1 for r in rs if r.get("status") == "ok" and r not in good),
                "failed": sum(1 for r in rs if r.get("status") == "error"),
                "timeouts": sum(1 for r in rs if r.get("status") == "timeout"),
                "unfinished": total - len(rs), "_signals": signals,
                "_ref": ref, "_success_times": sorted(times), "_runs": rs,
                "_time_limit": c["camp"]["time"],
            })
    return rows


def _num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def by_family(rows):
    """Per (family, campaign): instances, runs, successes, mean gap, median time."""
    groups = {}
    for r in rows:
        groups.setdefault((r["family"], r["config"]), []).append(r)
    out = []
    for (fam, cfg), rs in groups.items():
        gaps = [r["mean_gap_pct"] for r in rs if r["mean_gap_pct"] is not None]
        times = [t for r in rs for t in r["_success_times"]]
        out.append({"family": fam, "config": cfg, "instances": len(rs),
                    "runs": sum(r["runs"] for r in rs),
                    "bound": any(r["success_ref"] == "best_known" for r in rs),
                    "successes": sum(r["successes"] for r in rs),
                    "mean_gap_pct": statistics.mean(gaps) if gaps else None,
                    "median_cpu_time": statistics.median(times) if times else None})
    return out


CSV_COLUMNS = ["config", "instance", "path", "family", "n", "m", "known_opt", "runs", "best",
               "avg_size", "mean_gap_pct", "successes", "success_rate", "success_ref",
               "avg_cpu_time", "median_cpu_time", "avg_steps", "median_steps",
               "median_total_cpu", "unverified", "failed", "timeouts", "unfinished"]


def cell(v, digits=None):
    if v is None:
        return ""
    if digits is not None and isinstance(v, float):
        return f"{v:.{digits}f}"
    if isinstance(v, float) and v == int(v):
        return str(int(v))
    return str(v)


def _md_escape(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def _table(head, body, left=1):
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join(["---"] * left + ["---:"] * (len(head) - left)) + "|"]
    lines += ["| " + " | ".join(_md_escape(c) for c in cells) + " |" for cells in body]
    return lines


BOUND_MARK = "\u2020"  # dagger


def _opt(r):
    return cell(r["known_opt"]) + (BOUND_MARK if r["success_ref"] == "best_known" else "")


def _success(r):
    s = f"{r['successes']}/{r['runs']}"
    if not r["runs"]:
        return s
    return s + {"best": "*", "best_known": BOUND_MARK}.get(r["success_ref"], "")


def _problems(r):
    """'2 runs failed (1 killed by SIGSEGV), 1 timed out', or ''."""
    parts = []
    if r["failed"]:
        sig = ", ".join(f"{n} killed by {name}" for name, n in sorted(r["_signals"].items()))
        parts.append(f"{r['failed']} runs failed" + (f" ({sig})" if sig else ""))
    if r["timeouts"]:
        parts.append(f"{r['timeouts']} killed at the wall timeout")
    if r["unverified"]:
        parts.append(f"{r['unverified']} covers not verified")
    return ", ".join(parts)


def render_markdown(rows, campaigns):
    configs = [c["label"] for c in campaigns]
    starred = any(r["success_ref"] == "best" and r["runs"] for r in rows)
    lines = []
    if len(configs) == 1:
        head = ["Instance", "n", "m", "Opt", "Best", "Avg", "Success",
                "Avg time (s)", "Median time (s)", "Avg steps", "Median steps"]
        body = [[r["instance"], cell(r["n"]), cell(r["m"]), _opt(r),
                 cell(r["best"]), cell(r["avg_size"], 2), _success(r),
                 cell(r["avg_cpu_time"], 3), cell(r["median_cpu_time"], 3),
                 cell(r["avg_steps"], 0), cell(r["median_steps"], 0)] for r in rows]
        lines += _table(head, body)
    else:
        head = ["Instance", "n", "m", "Opt"]
        for cfg in configs:
            head += [f"{cfg} best", f"{cfg} avg", f"{cfg} success", f"{cfg} median time (s)"]
        body = []
        for inst in dict.fromkeys(r["instance"] for r in rows):
            mine = {r["config"]: r for r in rows if r["instance"] == inst}
            # Another solver's output may not tell n and m: any campaign's will do.
            n, m = next(((r["n"], r["m"]) for r in mine.values() if r["n"] is not None),
                        (None, None))
            cells = [inst, cell(n), cell(m), _opt(next(iter(mine.values())))]
            for cfg in configs:
                r = mine.get(cfg)
                cells += ([cell(r["best"]), cell(r["avg_size"], 2), _success(r),
                           cell(r["median_cpu_time"], 3)] if r else ["", "", "", ""])
            body.append(cells)
        lines += _table(head, body)
    fams = by_family(rows)
    if len(configs) > 1 or any(f["instances"] > 1 for f in fams):
        lines += ["", "By family (gap: mean size over the optimum or best found, in %):", ""]
        head = ["Family", "Instances"]
        for cfg in configs:
            head += [f"{cfg} success", f"{cfg} gap %", f"{cfg} median time (s)"]
        body = []
        for fam in dict.fromkeys(f["family"] for f in fams):
            mine = {f["config"]: f for f in fams if f["family"] == fam}
            cells = [fam, str(max(f["instances"] for f in mine.values()))]
            for cfg in configs:
                f = mine.get(cfg)
                cells += ([f"{f['successes']}/{f['runs']}" + (BOUND_MARK if f["bound"] else ""),
                           cell(f["mean_gap_pct"], 2),
                           cell(f["median_cpu_time"], 3)] if f else ["", "", ""])
            body.append(cells)
        lines += _table(head, body)
    notes = []
    for c in campaigns:
        camp = c["camp"]
        what = f"{len(camp['seeds'])} seeds, {fmt_time(camp['time'])} s per run"
        if camp.get("solver_version"):
            what += f", {camp['solver_version']}"
        if (camp.get("machine") or {}).get("cpu_model"):
            what += f", {camp['machine']['cpu_model']}"
        notes.append(f"{c['label']}: {what}." if len(configs) > 1 else what + ".")
    notes.append("Success counts every run the campaign asked for. Times and steps are "
                 "those of the successful runs, from the start of the search (reading and "
                 "reducing the graph not included).")
    if starred:
        notes.append("\\* no known optimum: success means reaching the best size found.")
    if any(r["success_ref"] == "best_known" for r in rows):
        notes.append(f"{BOUND_MARK} best known, not proven optimal (an upper bound on the "
                     "optimum): success means reaching it.")
    for r in rows:
        problems = _problems(r)
        if problems:
            who = f"{r['config']}, " if len(configs) > 1 else ""
            notes.append(f"{who}{r['instance']}: {problems} (counted as unsuccessful).")
    for c in campaigns:
        left = sum(r["unfinished"] for r in rows if r["config"] == c["label"])
        if left:
            who = f"{c['label']}: " if len(configs) > 1 else ""
            notes.append(f"{who}{left} runs have not finished and count as unsuccessful: "
                         "resume the campaign for the whole figures.")
    if any(c["camp"]["solver"]["kind"] == "command" for c in campaigns):
        notes.append("Covers of solvers run by --command are taken as they report them.")
    return "\n".join(lines) + "\n\n" + "\n".join(notes) + "\n"


def render_csv(rows):
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(CSV_COLUMNS)
    for r in rows:
        # Full precision: the CSV is for further processing.
        w.writerow(["" if r[c] is None else str(r[c]) for c in CSV_COLUMNS])
    return buf.getvalue()
