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
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coin(0, 1);
  std::vector<Edge> edges;
  for (int a = 1; a <= n; a++)
    for (int b = a + 1; b <= n; b++)
      if (coin(rng) < p)
        edges.push_back(rng() & 1 ? Edge{a, b} : Edge{b, a});
  for (int i = 0; i < parallel && !edges.empty(); i++)
    edges.push_back(edges[rng() % edges.size()]);
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

void load_and_reset(int n, const std::vector<Edge> &edges, int seed) {
  if (build_instance_from_edges(n, int64_t(edges.size()), edges.data()) != 1)
    throw std::runtime_error("graph rejected: " + instance_fault().reason);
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
  fclose(report_stream);
  report_stream = saved;
  std::string out(text, size);
  free(text);
  return out;
}

static int best_found;

static void branch(std::vector<std::vector<int>> &adj, std::vector<char> &in,
                   std::vector<char> &out, const std::vector<Edge> &edges,
                   int taken) {
  if (taken >= best_found) return;
  for (const Edge &e : edges) {
    int a = e.end1, b = e.end2;
    if (in[a] || in[b]) continue;
    // Either a is in the cover, or every neighbour of a is.
    if (!out[a]) {
      in[a] = 1;
      branch(adj, in, out, edges, taken + 1);
      in[a] = 0;
    }
    std::vector<int> added;
    bool possible = true;
    for (int x : adj[a]) {
      if (in[x]) continue;
      if (out[x]) { possible = false; break; }
      in[x] = 1;
      added.push_back(x);
    }
    if (possible) {
      char was = out[a];
      out[a] = 1;
      branch(adj, in, out, edges, taken + int(added.size()));
      out[a] = was;
    }
    for (int x : added) in[x] = 0;
    return;
  }
  best_found = taken;
}

int exact_cover_size(int n, const std::vector<Edge> &edges) {
  std::vector<std::vector<int>> adj(size_t(n) + 1);
  for (const Edge &e : edges) {
    adj[e.end1].push_back(e.end2);
    adj[e.end2].push_back(e.end1);
  }
  std::vector<char> in(size_t(n) + 1, 0), out(size_t(n) + 1, 0);
  best_found = n + 1;
  branch(adj, in, out, edges, 0);
  return best_found;
}
