// Reads a graph file, solves it for a few seconds and prints the cover:
//
//   cover_graph GRAPH [SECONDS]
//
// Vertices are printed with the ids the file gives them.
#include <cstdio>
#include <cstdlib>
#include <vcover/vcover.hpp>

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: cover_graph GRAPH [SECONDS]\n");
    return 1;
  }
  vcover::GraphFile file;
  try {
    file = vcover::read_graph(argv[1]);
  } catch (const vcover::InputError &e) {
    fprintf(stderr, "cover_graph: %s\n", e.what());
    return 2;
  }
  vcover::Options options;
  options.time = argc == 3 ? atof(argv[2]) : 5;
  vcover::Result r = vcover::solve(file.graph, options);

  printf("vertices %d, edges %lld, kernel %d vertices\n",
         file.graph.vertices(), static_cast<long long>(file.graph.edges()),
         r.kernel_vertices);
  printf("cover size %d, lower bound %lld%s\n", r.size,
         static_cast<long long>(r.lower_bound), r.optimal ? ", optimal" : "");
  for (int v : r.cover) printf("%s\n", file.ids[size_t(v)].c_str());
  return 0;
}
