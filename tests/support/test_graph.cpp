/*
 * Makes graphs for the tests, loads them into the solver and computes exact answers to compare
 * with. A graph comes either as DIMACS text, which goes through a temporary file to
 * build_instance(), or as an edge list, which load_and_reset() hands over in memory before
 * preparing a run. The generators take their randomness from a seeded mt19937 alone, so the order
 * of draws is part of their result. The loaded instance is global and stays until free_memory().
 */
#include "support/test_graph.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "cover/cover_state.h"
#include "cover/report_stream.h"
#include "driver/run.h"
#include "search/local_search.h"

std::string write_temp_file(const std::string &text) {
  char path[] = "/tmp/vcover_test_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  // The unnamed stream is closed at the end of this statement, so the text is on file before the
  // path is returned. Removing the file is left to the caller.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

int load_text(const std::string &text) {
  std::string path = write_temp_file(text);
  int result = build_instance(path.c_str());
  std::remove(path.c_str());
  return result;
}

std::string dimacs_text(int n, const std::vector<Edge> &edges) {
  std::string text = "p edge " + std::to_string(n) + " " +
                     std::to_string(edges.size()) + "\n";
  for (const Edge &e : edges)
    text += "e " + std::to_string(e.end1) + " " + std::to_string(e.end2) +
            "\n";
  return text;
}

std::vector<Edge> random_edges(int n, double p, uint32_t seed,
                               int parallel) {
  // Each pair costs one coin, and each kept edge one more draw for its direction. Adding or
  // reordering draws changes the graph of each seed, and with it figures pinned on these graphs.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coin(0, 1);
  std::vector<Edge> edges;
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (coin(rng) < p)
        edges.push_back(rng() & 1 ? Edge{a, b} : Edge{b, a});
  // The check for an empty list keeps the modulus from being zero.
  for (int i = 0; i < parallel && !edges.empty(); i++)
    edges.push_back(edges[rng() % edges.size()]);
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

std::vector<Edge> random_sparse_edges(int n, size_t m, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Edge> edges;
  // Loops are thrown away and drawn again, so n must be at least 2 when m is positive, or the
  // count would never be reached.
  while (edges.size() < m) {
    int a = int(rng() % unsigned(n)) + 1, b = int(rng() % unsigned(n)) + 1;
    if (a != b) edges.push_back({a, b});
  }
  return edges;
}

std::vector<Edge> planted_rb_edges(uint32_t seed, int k, int d, double p,
                                   int constraints, std::vector<int> &group_of,
                                   bool plant) {
  std::mt19937 rng(seed);
  const int n = k * d;
  // Inside, value i of group x is x * d + i, counted from 0; number[] turns that into the shuffled
  // vertex number used in the edges and in group_of.
  std::vector<int> number(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) number[size_t(i)] = i + 1;
  std::shuffle(number.begin(), number.end(), rng);
  std::vector<int> planted(static_cast<size_t>(k));
  // Drawn even when plant is false, so that the group pairs chosen below are the same either way.
  for (int &value : planted) value = int(rng() % unsigned(d));
  group_of.assign(size_t(n) + 1, -1);
  std::vector<Edge> edges;
  auto join = [&](int a, int b) {
    edges.push_back({number[size_t(a)], number[size_t(b)]});
  };
  for (int x = 0; x < k; x++)
    for (int i = 0; i < d; i++) {
      group_of[size_t(number[size_t(x * d + i)])] = x;
      for (int j = i + 1; j < d; j++) join(x * d + i, x * d + j);
    }
  std::vector<std::pair<int, int>> pairs;
  for (int x = 0; x < k; x++)
    for (int y = x + 1; y < k; y++) pairs.push_back({x, y});
  std::shuffle(pairs.begin(), pairs.end(), rng);
  // There are only k(k - 1) / 2 pairs: with k = 3, asking for 5 constraints gives 3.
  pairs.resize(std::min(pairs.size(), size_t(constraints)));
  std::uniform_real_distribution<double> coin(0, 1);
  for (auto [x, y] : pairs)
    for (int i = 0; i < d; i++)
      for (int j = 0; j < d; j++)
        if (!(plant && i == planted[size_t(x)] && j == planted[size_t(y)]) &&
            coin(rng) < p)
          join(x * d + i, y * d + j);
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

void load_and_reset(int n, const std::vector<Edge> &edges, int seed) {
  if (build_instance_from_edges(n, int64_t(edges.size()), edges.data()) != 1)
    throw std::runtime_error("graph rejected: " + instance_fault().reason);
  // The reset comes before prepare_run(), which would otherwise have its settings wiped, and the
  // report is dropped before it too.
  reset_search_state();
  report_stream = nullptr;
  RunSettings settings;
  settings.seed = seed;
  prepare_run(settings);
}

std::string report_of(void (*run)()) {
  char *text = nullptr;
  size_t size = 0;
  FILE *saved = report_stream;
  report_stream = open_memstream(&text, &size);
  if (!report_stream) throw std::runtime_error("open_memstream failed");
  run();
  // open_memstream() makes text and size valid only after a flush or close, so the string is built
  // after this; the buffer is then ours to free.
  fclose(report_stream);
  report_stream = saved;
  std::string out(text, size);
  free(text);
  return out;
}

std::vector<char> minimum_cover(int n, const std::vector<Edge> &edges) {
  if (n < 0 || n > 31) throw std::invalid_argument("minimum_cover: n > 31");
  // Vertex v is bit v of a mask; a loop forces its vertex in.
  std::vector<uint32_t> neighbours(size_t(n) + 1, 0);
  uint32_t forced = 0;
  for (const Edge &e : edges) {
    if (e.end1 == e.end2) {
      forced |= 1u << e.end1;
    } else {
      neighbours[e.end1] |= 1u << e.end2;
      neighbours[e.end2] |= 1u << e.end1;
    }
  }
  uint32_t best = 0;
  // One more than any cover can have, so the first complete cover found is accepted.
  int best_size = n + 1;
  // Branch on a vertex of largest degree among those left: it is in the
  // cover, or all its neighbours are.
  auto branch = [&](auto &self, uint32_t taken, uint32_t left) -> void {
    // Members are only ever added further down, so this branch can no longer beat the best.
    if (__builtin_popcount(taken) >= best_size) return;
    int pick = -1, pick_degree = 0;
    for (int v = 1; v <= n; v++)
      if (left >> v & 1) {
        int d = __builtin_popcount(neighbours[v] & left);
        if (d > pick_degree) pick = v, pick_degree = d;
      }
    // No vertex left has a neighbour left, so every edge is covered and taken is a smaller cover
    // than the best so far.
    if (pick < 0) {
      best = taken;
      best_size = __builtin_popcount(taken);
      return;
    }
    // On the path 1-2-3 the pick is 2. Taking it gives a cover of size 1; leaving it out takes 1
    // and 3, which the size test above cuts off.
    uint32_t others = neighbours[pick] & left, self_bit = 1u << pick;
    self(self, taken | self_bit, left & ~self_bit);
    self(self, taken | others, left & ~others & ~self_bit);
  };
  uint32_t all = 0;
  for (int v = 1; v <= n; v++) all |= 1u << v;
  branch(branch, forced, all & ~forced);
  std::vector<char> cover(size_t(n) + 1, 0);
  for (int v = 1; v <= n; v++) cover[v] = char(best >> v & 1);
  return cover;
}

int exact_cover_size(int n, const std::vector<Edge> &edges) {
  std::vector<char> cover = minimum_cover(n, edges);
  return int(std::count(cover.begin() + 1, cover.end(), 1));
}

std::vector<Edge> sat_cover_edges(int variables,
                                  const std::vector<std::vector<int>> &clauses) {
  std::vector<Edge> edges;
  // Literal 2 is vertex 3 and literal -2 is vertex 4.
  auto literal = [](int l) { return l > 0 ? 2 * l - 1 : -2 * l; };
  for (int i = 1; i <= variables; i++) edges.push_back({2 * i - 1, 2 * i});
  int next = 2 * variables + 1;
  for (const auto &clause : clauses) {
    // With 3 variables the first clause has corners 7, 8 and 9; for the clause 1, -2, 3 they are
    // joined to vertices 1, 4 and 5.
    const int first = next;
    next += int(clause.size());
    for (size_t a = 0; a < clause.size(); a++) {
      for (size_t b = a + 1; b < clause.size(); b++)
        edges.push_back({first + int(a), first + int(b)});
      edges.push_back({first + int(a), literal(clause[a])});
    }
  }
  return edges;
}
