// vcover._vcover: the library's solve() for the Python package in
// python/vcover, which turns any node labels into the numbers used here.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vcover/vcover.hpp>

namespace py = pybind11;

namespace {

// edges: a one-dimensional buffer of 32-bit ints, two per edge, vertices
// 0..n-1 (an array('i'), or a slice of one: its strides are followed).
vcover::Graph graph_of(int n, const py::buffer &edges) {
  py::buffer_info info = edges.request();
  if (info.ndim != 1 || info.itemsize != 4 ||
      (info.format != "i" && info.format != "l" && info.format != "=i"))
    throw py::type_error("edges: a flat buffer of 32-bit ints expected");
  if (info.size % 2 != 0)
    throw py::value_error("edges: an odd number of ends");
  const char *base = static_cast<const char *>(info.ptr);
  const py::ssize_t stride = info.strides[0];
  auto end = [&](py::ssize_t i) {
    int32_t value;
    std::memcpy(&value, base + i * stride, sizeof value);
    return value;
  };
  vcover::Graph g(n);
  for (py::ssize_t i = 0; i < info.size; i += 2) g.add_edge(end(i), end(i + 1));
  return g;
}

double monotonic_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

py::dict solve(int n, const py::buffer &edges, bool complement, double time,
               double wall_time, int seed, int target, bool reduce) {
  vcover::Graph g = graph_of(n, edges);
  vcover::Options options;
  options.time = time;
  options.wall_time = wall_time;
  options.seed = seed;
  options.target = target;
  options.reduce = reduce;
  // Ctrl-C ends the search: Python's handler only sets a flag, which is
  // looked at here, about every twentieth of a second.
  bool signalled = false;
  double next_look = monotonic_seconds() + 0.05;
  options.stop = [&]() {
    double now = monotonic_seconds();
    if (now < next_look) return false;
    next_look = now + 0.05;
    py::gil_scoped_acquire gil;
    // The exception stays pending in this thread until solve() returns.
    signalled = PyErr_CheckSignals() != 0;
    return signalled;
  };
  vcover::Result r;
  {
    py::gil_scoped_release release;
    if (complement) g = vcover::complement(g);
    r = vcover::solve(g, options);
  }
  if (signalled) throw py::error_already_set();
  py::dict d;
  d["cover"] = r.cover;
  d["size"] = r.size;
  d["lower_bound"] = r.lower_bound;
  d["optimal"] = r.optimal;
  d["stop_reason"] = vcover::stop_reason_name(r.stop_reason);
  d["initial_size"] = r.initial_size;
  d["step"] = r.step;
  d["cpu_time"] = r.cpu_time;
  d["total_cpu"] = r.total_cpu;
  d["kernel_vertices"] = r.kernel_vertices;
  d["kernel_edges"] = r.kernel_edges;
  return d;
}

}  // namespace

PYBIND11_MODULE(_vcover, m) {
  m.doc() = "vcover's C++ library; use the vcover package instead";
  py::register_exception<vcover::Busy>(m, "Busy", PyExc_RuntimeError);
  m.def("version", &vcover::version);
  m.def("solve", &solve, py::arg("n"), py::arg("edges"),
        py::arg("complement"), py::arg("time"), py::arg("wall_time"),
        py::arg("seed"),
        py::arg("target"), py::arg("reduce"));
}
