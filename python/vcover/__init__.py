"""Small and provably minimum vertex covers, independent sets and cliques.

    >>> import vcover
    >>> r = vcover.solve([("a", "b"), ("b", "c"), ("c", "d")])
    >>> r.size, r.lower_bound, r.optimal
    (2, 2, True)
    >>> vcover.solve([("hub", 1), ("hub", 2), ("hub", 3)]).cover
    frozenset({'hub'})

A graph is an iterable of edges (pairs of nodes) or a networkx graph. Nodes
may be any hashable values; the answer names them as given. `nodes` adds
nodes that no edge touches (a networkx graph brings its own). A loop (u, u)
puts u in every cover.

Each search is the vcover engine's: exact reductions, then the edge-weighted
local search for `time` CPU seconds or `wall_time` wall seconds (or until
`target` or a proven optimum; small kernels are solved exactly at once),
seeded by `seed`. Every cover is verified before it is returned. One search
runs at a time per process: solve() while another runs (in another thread)
raises vcover.Busy. Ctrl-C ends a search with KeyboardInterrupt.

An argument of the wrong type (a seed that is not a whole number, a time
that is not a number, a reduce that is not True or False, a string where
an edge or the nodes belong) raises TypeError, one out of range ValueError.
"""

import math as _math
import numbers as _numbers
from array import array as _array
from dataclasses import dataclass as _dataclass

from . import _vcover
from ._vcover import Busy

__all__ = ["solve", "independent_set", "max_clique", "Result", "SetResult",
           "Busy"]
__version__ = _vcover.version()


def __dir__():
    return sorted(__all__ + ["__version__", "__doc__", "__name__",
                             "__file__", "__path__", "__package__",
                             "__spec__", "__loader__"])


@_dataclass(frozen=True)
class Result:
    """A vertex cover."""
    cover: frozenset       # the nodes of the cover
    size: int
    lower_bound: int       # no cover is smaller
    optimal: bool          # size == lower_bound
    # "optimal", "target" or "time"; "interrupted" is the C++ library's
    # (Ctrl-C here raises KeyboardInterrupt instead).
    stop_reason: str
    initial_size: int      # the greedy first cover
    step: int              # search step at which the cover was found
    cpu_time: float        # CPU seconds of the search until then
    total_cpu: float       # CPU seconds of the whole search


@_dataclass(frozen=True)
class SetResult:
    """An independent set or a clique."""
    nodes: frozenset
    size: int
    upper_bound: int       # no independent set (clique) is larger
    optimal: bool          # size == upper_bound
    stop_reason: str
    step: int
    cpu_time: float
    total_cpu: float


# Iterable, but never meant as edges or nodes: "ab" would unpack as the
# edge a-b, and nodes="ab" as two nodes.
_TEXT = (str, bytes, bytearray)


def _shown(value):
    """repr(value), cut short: a message stays a line long whatever it
    names."""
    text = repr(value)
    return text if len(text) <= 40 else text[:36] + " ..."


def _numbered(graph, nodes):
    """Node labels in order of first appearance, and the edges as a flat
    array of their numbers."""
    if isinstance(graph, _TEXT):
        raise TypeError("graph must be edges or a networkx graph, "
                        "not a string")
    if isinstance(nodes, _TEXT):
        raise TypeError("nodes must be an iterable of nodes, not a string")
    if hasattr(graph, "nodes") and hasattr(graph, "edges") and \
            hasattr(graph, "is_directed"):
        if graph.is_directed():
            raise ValueError("a directed graph: pass graph.to_undirected()")
        nodes = list(graph.nodes) + list(nodes or ())
        edges = graph.edges()
    else:
        edges = graph
    number = {}
    labels = []

    def id_of(label):
        i = number.get(label)
        if i is None:
            i = number[label] = len(labels)
            labels.append(label)
        return i

    for label in nodes or ():
        id_of(label)
    ends = _array("i")
    for k, e in enumerate(edges):
        if isinstance(e, _TEXT):
            raise TypeError(f"edge {k}: a pair of nodes expected, "
                            f"not the string {_shown(e)}")
        try:
            u, v = e
        except (TypeError, ValueError):
            raise ValueError(f"edge {k}: a pair of nodes expected, "
                             f"got {_shown(e)}") from None
        try:
            ends.append(id_of(u))
            ends.append(id_of(v))
        except TypeError:
            raise TypeError(f"edge {k}: nodes must be hashable, "
                            f"got {_shown(e)}") from None
    return labels, ends


# The engine's seed and target are C ints.
_INT_MIN, _INT_MAX = -2**31, 2**31 - 1


def _whole(name, value, low):
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise TypeError(f"{name} must be a whole number, not "
                        f"{_shown(value)}")
    if not low <= value <= _INT_MAX:
        raise ValueError(f"{name} must be from {low} to {_INT_MAX}, "
                         f"not {_shown(value)}")
    return int(value)


def _seconds(name, value):
    if isinstance(value, bool) or not isinstance(value, _numbers.Real):
        raise TypeError(f"{name} must be a number of seconds, not "
                        f"{_shown(value)}")
    value = float(value)
    if not _math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, not {value!r}")
    return value


def _limits(time, wall_time, seed, target, reduce):
    # Only a bool: None or 0 would turn the reductions off without a word,
    # and a misspelt "no" would be true.
    if not isinstance(reduce, bool):
        raise TypeError(f"reduce must be True or False, not {_shown(reduce)}")
    time = _seconds("time", time)
    if time < 0:
        raise ValueError(f"time must be 0 or more, not {time!r}")
    if wall_time is not None:
        wall_time = _seconds("wall_time", wall_time)
        if wall_time <= 0:
            raise ValueError(f"wall_time must be above 0, not {wall_time!r}")
    seed = _whole("seed", seed, _INT_MIN)
    if target is not None:
        target = _whole("target", target, 0)
    return time, wall_time or 0.0, seed, target


def solve(graph, time=10.0, seed=1, target=None, reduce=True, nodes=None,
          wall_time=None):
    """A minimum (or as small as `time` allows) vertex cover of graph.

    time: CPU seconds the search may use (the process's, all threads).
    wall_time: wall seconds the solve may take, reduction included.
    seed: of the generator; one seed gives one result. target: stop at a
    cover of this size (0 or None: no target). reduce: True or False, the
    exact reductions first (off only for comparing).
    """
    time, wall_time, seed, target = _limits(time, wall_time, seed, target,
                                            reduce)
    labels, ends = _numbered(graph, nodes)
    r = _vcover.solve(len(labels), ends, False, time, wall_time, seed,
                      target or 0, reduce)
    return Result(cover=frozenset(labels[v] for v in r["cover"]),
                  size=r["size"], lower_bound=r["lower_bound"],
                  optimal=r["optimal"], stop_reason=r["stop_reason"],
                  initial_size=r["initial_size"], step=r["step"],
                  cpu_time=r["cpu_time"], total_cpu=r["total_cpu"])


def _set_result(labels, r):
    cover = set(r["cover"])
    members = frozenset(labels[v] for v in range(len(labels))
                        if v not in cover)
    n = len(labels)
    return SetResult(nodes=members, size=len(members),
                     upper_bound=n - r["lower_bound"], optimal=r["optimal"],
                     stop_reason=r["stop_reason"], step=r["step"],
                     cpu_time=r["cpu_time"], total_cpu=r["total_cpu"])


def _cover_target(labels_count, target):
    # A set of `target` nodes leaves a cover of the others; a target of
    # every node or more is no target at all, and 0 is none as in solve().
    if not target or target >= labels_count:
        return 0
    return labels_count - target


def independent_set(graph, time=10.0, seed=1, target=None, reduce=True,
                    nodes=None, wall_time=None):
    """A maximum (or as large as `time` allows) independent set: the nodes
    a vertex cover leaves out. target: stop at a set of this size (0 or
    None: no target)."""
    time, wall_time, seed, target = _limits(time, wall_time, seed, target,
                                            reduce)
    labels, ends = _numbered(graph, nodes)
    r = _vcover.solve(len(labels), ends, False, time, wall_time, seed,
                      _cover_target(len(labels), target), reduce)
    return _set_result(labels, r)


def max_clique(graph, time=10.0, seed=1, target=None, reduce=True,
               nodes=None, wall_time=None):
    """A maximum (or as large as `time` allows) clique: an independent set
    of the complement graph, which has about n^2/2 edges, so this suits
    dense graphs and graphs of up to some ten thousand nodes. Loops are
    ignored. target: stop at a clique of this size (0 or None: no
    target)."""
    time, wall_time, seed, target = _limits(time, wall_time, seed, target,
                                            reduce)
    labels, ends = _numbered(graph, nodes)
    r = _vcover.solve(len(labels), ends, True, time, wall_time, seed,
                      _cover_target(len(labels), target), reduce)
    return _set_result(labels, r)
