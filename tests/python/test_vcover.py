"""The vcover Python package, as built (PYTHONPATH set by ctest)."""

import doctest
import itertools
import os
import random
import signal
import threading
import time
import unittest

import vcover

try:
    import networkx
except ImportError:
    networkx = None


def random_graph(n, p, seed):
    rng = random.Random(seed)
    return [(u, v) for u, v in itertools.combinations(range(n), 2)
            if rng.random() < p]


def minimum_cover_size(n, edges):
    for k in range(n + 1):
        for chosen in itertools.combinations(range(n), k):
            s = set(chosen)
            if all(u in s or v in s for u, v in edges):
                return k
    return n


# Its lower bound is far below its optimum: only time, a target or an
# interrupt ends a search on it.
HARD = random_graph(400, 0.05, 3)


class SolveTest(unittest.TestCase):
    def test_labels_come_back_as_given(self):
        edges = [("a", "b"), ("b", (1, 2)), ((1, 2), 3.5), ("a", "a")]
        r = vcover.solve(edges, time=2)
        self.assertEqual(r.cover, frozenset({"a", (1, 2)}))
        self.assertEqual((r.size, r.lower_bound, r.optimal), (2, 2, True))
        self.assertEqual(r.stop_reason, "optimal")

    def test_random_graphs_match_brute_force(self):
        for seed in range(1, 16):
            n = 5 + seed % 6
            edges = random_graph(n, 0.35, seed)
            # Labels other than 0..n-1, to catch a mix-up of numbers.
            named = [(f"v{u}", f"v{v}") for u, v in edges]
            best = minimum_cover_size(n, edges)
            with self.subTest(seed=seed):
                r = vcover.solve(named, time=2, target=best or None)
                self.assertEqual(r.size, best)
                self.assertTrue(all(u in r.cover or v in r.cover
                                    for u, v in named))
                s = vcover.independent_set(
                    named, nodes=[f"v{v}" for v in range(n)], time=2,
                    target=n - best)
                self.assertEqual(s.size, n - best)
                self.assertFalse(any(u in s.nodes and v in s.nodes
                                     for u, v in named))

    def test_time_target_and_seed(self):
        t0 = time.process_time()
        r = vcover.solve(HARD, time=0.3, seed=5)
        self.assertEqual(r.stop_reason, "time")
        # The engine counts CPU time in clock ticks (10 ms).
        self.assertGreaterEqual(time.process_time() - t0, 0.25)
        self.assertFalse(r.optimal)
        t0 = time.monotonic()
        walled = vcover.solve(HARD, time=600, wall_time=0.3)
        self.assertEqual(walled.stop_reason, "time")
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)
        self.assertLess(time.monotonic() - t0, 30)
        again = vcover.solve(HARD, time=5, seed=5, target=r.size)
        self.assertEqual(again.stop_reason, "target")
        self.assertLessEqual(again.size, r.size)
        # One seed, one course: the step the target is met at repeats.
        self.assertEqual(vcover.solve(HARD, time=5, seed=5,
                                      target=r.size).step, again.step)

    def test_bad_input_is_refused_with_its_place(self):
        with self.assertRaisesRegex(ValueError, r"edge 1: a pair of nodes"):
            vcover.solve([(1, 2), (1, 2, 3)])
        with self.assertRaisesRegex(TypeError, r"edge 0: nodes must be hashable"):
            vcover.solve([([1], 2)])
        # A two-letter string unpacks as a pair, but is no edge.
        for graph, nodes, message in [
                ([(1, 2), "ab"], None, r"^edge 1: a pair of nodes expected, "
                                       r"not the string 'ab'$"),
                ([(1, 2), b"ab"], None, r"^edge 1: .* not the string b'ab'$"),
                ("ab", None, r"^graph must be edges"),
                ([(1, 2)], "ab", r"^nodes must be an iterable of nodes")]:
            with self.subTest(graph=graph, nodes=nodes):
                with self.assertRaisesRegex(TypeError, message):
                    vcover.solve(graph, nodes=nodes)

    def test_bad_arguments_get_a_short_message(self):
        # On a graph whose edges would fill pages if a message listed them.
        for arguments, error in [
                ({"time": -1}, ValueError),
                ({"time": float("nan")}, ValueError),
                ({"time": float("inf")}, ValueError),
                ({"time": "x"}, TypeError),
                ({"time": None}, TypeError),
                ({"wall_time": 0}, ValueError),
                ({"wall_time": float("inf")}, ValueError),
                ({"wall_time": "1"}, TypeError),
                ({"seed": 2**31}, ValueError),
                ({"seed": -2**31 - 1}, ValueError),
                ({"seed": 2**40}, ValueError),
                ({"seed": 1.7}, TypeError),
                ({"seed": True}, TypeError),
                ({"seed": "1"}, TypeError),
                ({"target": -1}, ValueError),
                ({"target": 2**31}, ValueError),
                ({"target": 2.0}, TypeError),
                ({"target": True}, TypeError),
                ({"target": list(range(10**5))}, TypeError),
                ({"reduce": "no"}, TypeError),
                ({"reduce": None}, TypeError),
                ({"reduce": 0}, TypeError),
                ({"reduce": 2}, TypeError),
                ({"reduce": 0.5}, TypeError),
                ({"reduce": [True]}, TypeError)]:
            (name, value), = arguments.items()
            for function in (vcover.solve, vcover.independent_set,
                             vcover.max_clique):
                with self.subTest(function=function.__name__,
                                  **{name: repr(value)[:40]}):
                    with self.assertRaises(error) as caught:
                        function(HARD, **arguments)
                    message = str(caught.exception)
                    self.assertTrue(message.startswith(name + " must"), message)
                    self.assertLess(len(message), 80, message)

    def test_the_ends_of_the_ranges_are_taken(self):
        for seed in (-2**31, 2**31 - 1):
            self.assertEqual(vcover.solve([(1, 2)], seed=seed).size, 1)
        self.assertEqual(vcover.solve([(1, 2)], target=2**31 - 1,
                                      time=0).size, 1)

    def test_a_target_of_0_is_no_target(self):
        for function in (vcover.solve, vcover.independent_set,
                         vcover.max_clique):
            with self.subTest(function=function.__name__):
                r = function(HARD, time=0.2, target=0)
                self.assertNotEqual(r.stop_reason, "target")

    def test_only_the_interface_is_public(self):
        self.assertEqual({n for n in dir(vcover) if not n.startswith("__")},
                         set(vcover.__all__))
        self.assertIn("__version__", dir(vcover))

    def test_the_private_entry_point_follows_buffer_strides(self):
        from array import array
        # Every other int is an end of the path 0-1-2; the 99s between
        # them, read as ends, would be refused.
        ends = memoryview(array("i", [0, 99, 1, 99, 1, 99, 2, 99]))[::2]
        r = vcover._vcover.solve(3, ends, False, 1.0, 0.0, 1, 0, True)
        self.assertEqual(r["cover"], [1])

    def test_the_documented_examples_hold(self):
        self.assertEqual(doctest.testmod(vcover).failed, 0)

    def test_empty_graph(self):
        r = vcover.solve([])
        self.assertEqual((r.cover, r.size, r.optimal), (frozenset(), 0, True))
        s = vcover.independent_set([], nodes=["x", "y"])
        self.assertEqual(s.nodes, frozenset({"x", "y"}))


class SetTest(unittest.TestCase):
    def test_max_clique_of_k5_with_a_tail(self):
        k5 = list(itertools.combinations("abcde", 2))
        tail = [("e", "f"), ("f", "g"), ("g", "h"), ("h", "a"), ("f", "f")]
        c = vcover.max_clique(k5 + tail, time=2)
        self.assertEqual(c.nodes, frozenset("abcde"))
        self.assertEqual((c.size, c.upper_bound, c.optimal), (5, 5, True))

    def test_cliques_of_random_graphs_are_cliques(self):
        for seed in range(1, 8):
            edges = random_graph(12, 0.6, seed)
            adjacent = {frozenset(e) for e in edges}
            complement = [(u, v) for u, v in itertools.combinations(range(12), 2)
                          if frozenset((u, v)) not in adjacent]
            best = 12 - minimum_cover_size(12, complement)
            with self.subTest(seed=seed):
                c = vcover.max_clique(edges, time=2, target=best)
                self.assertEqual(c.size, best)
                self.assertTrue(all(frozenset(p) in adjacent
                                    for p in itertools.combinations(c.nodes, 2)))


@unittest.skipIf(networkx is None, "networkx is not installed")
class NetworkxTest(unittest.TestCase):
    def test_petersen(self):
        g = networkx.petersen_graph()
        # Its bounds do not prove these optimal: the targets end the runs.
        self.assertEqual(vcover.solve(g, time=5, target=6).size, 6)
        self.assertEqual(vcover.independent_set(g, time=5, target=4).size, 4)
        self.assertEqual(vcover.max_clique(g, time=5, target=2).size, 2)

    def test_isolated_nodes_count(self):
        g = networkx.Graph([(1, 2)])
        g.add_node("alone")
        s = vcover.independent_set(g)
        self.assertEqual(s.size, 2)
        self.assertIn("alone", s.nodes)

    def test_directed_graphs_are_refused(self):
        with self.assertRaisesRegex(ValueError, "directed"):
            vcover.solve(networkx.DiGraph([(1, 2)]))


class OneAtATimeTest(unittest.TestCase):
    def test_a_second_thread_gets_busy(self):
        done = threading.Event()
        results = []

        def long_solve():
            try:
                # This thread's own solves may hold the engine at first.
                while not results:
                    try:
                        results.append(vcover.solve(HARD, time=1.0))
                    except vcover.Busy:
                        pass
            finally:
                done.set()

        worker = threading.Thread(target=long_solve)
        worker.start()
        refused = False
        give_up = time.monotonic() + 60
        # The worker holds the engine without the GIL, so this thread runs
        # meanwhile and finds it taken.
        while not done.is_set() and not refused and time.monotonic() < give_up:
            try:
                vcover.solve([(1, 2)])
            except vcover.Busy:
                refused = True
        worker.join()
        self.assertTrue(refused)
        self.assertEqual(results[0].stop_reason, "time")
        self.assertEqual(vcover.solve([(1, 2), (2, 3)]).cover, frozenset({2}))

    def test_ctrl_c_ends_a_search(self):
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        t0 = time.monotonic()
        with self.assertRaises(KeyboardInterrupt):
            vcover.solve(HARD, time=60)
        timer.join()
        self.assertLess(time.monotonic() - t0, 30)
        self.assertEqual(vcover.solve([(1, 2)]).size, 1)


if __name__ == "__main__":
    unittest.main()
