// libFuzzer target for the DIMACS reader and the state it builds: any
// input is read through a stream into the solver's store and into an edge
// list; a graph that loads then gets the greedy cover and a few hundred
// search steps with the full state checker at every step. The same input
// is also read as a regular file, which the reader may cut into chunks for
// several threads (this build makes the chunks tiny), and must give the
// same outcome as the stream. The edge list must hold the store's edges
// whenever the store loads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "cover/report_stream.h"
#include "driver/run.h"
#include "graph/instance.h"
#include "search/local_search.h"

namespace {

int64_t stop_after;

// At a poll every score is stored, and the search's own state (member
// scores, the list of members near the top, stamps) holds as between
// steps.
void check_at_poll(int64_t) {
  debug_check_or_die(debug_check_cover_state(), "at a poll");
  debug_check_or_die(debug_check_search_state(), "at a poll");
  if (step >= stop_after) search_stop_requested = 1;
}

void check_at_record() {
  debug_check_or_die(debug_check_cover_state(false), "at a record");
  debug_check_or_die(debug_check_best_cover(), "at a record");
}

void search_briefly(unsigned seed) {
  // Graphs too large for a quick run are only read.
  if (int64_t(v_num) + e_num > 20000) return;
  reset_search_state();
  report_stream = nullptr;
  RunSettings settings;
  settings.seconds = 1000;
  settings.seed = int(seed);
  // A low threshold, so that forgetting happens, and a poll at every step
  // for the checker.
  static unsigned low;
  low = 2 + seed % 5;
  settings.before_greedy = [] {
    threshold = int(low);
    try_step = 1;
  };
  stop_after = 300;
  start_run(settings);
  if (!debug_check_cover_state()) {
    fprintf(stderr, "greedy: %s\n", debug_check_failure().c_str());
    abort();
  }
  search_on_poll = check_at_poll;
  search_on_record = check_at_record;
  finish_run();
  search_on_poll = nullptr;
  search_on_record = nullptr;
  for (int e = 0; e < e_num; e++)
    if (best_v_in_c[edge[e].end1] != 1 && best_v_in_c[edge[e].end2] != 1) {
      fprintf(stderr, "recorded cover misses edge %d\n", e);
      abort();
    }
}

// Whether the problem line announces a graph too large for the fuzzer to
// allocate and walk quickly (the reader itself takes any size that fits in
// memory). A rough reading of the counts is enough for the filter.
bool announces_huge_graph(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t at = text[0] == 'p' ? 0 : text.find("\np");
  if (at == std::string::npos) return false;
  std::string line = text.substr(at, text.find('\n', at + 1) - at);
  std::replace(line.begin(), line.end(), '\0', ' ');
  std::istringstream words(line);
  std::string word;
  for (int k = 0; k < 4 && words >> word; k++)
    if (k >= 2 && std::strtoll(word.c_str() + (word[0] == '+'), nullptr, 10) >
                      200000)
      return true;
  return false;
}

struct Outcome {
  int loaded;
  std::string error;
  int64_t line;
  // end1, end2 of every edge, every degree, every neighbour list, every
  // incidence list
  std::vector<int> ends;
  size_t edge_numbers = 0;  // the edges' ends are the first this many
};

Outcome outcome(int loaded) {
  Outcome o{loaded, instance_fault().reason, instance_fault().line, {}, 0};
  if (loaded == 1) {
    o.edge_numbers = size_t(2) * size_t(e_num);
    for (int e = 0; e < e_num; e++) {
      o.ends.push_back(edge[e].end1);
      o.ends.push_back(edge[e].end2);
    }
    o.ends.insert(o.ends.end(), v_edge_count + 1, v_edge_count + v_num + 1);
    for (int **lists : {v_adj, v_edges})
      for (int v = 1; v <= v_num; v++)
        o.ends.insert(o.ends.end(), lists[v], lists[v] + v_edge_count[v]);
  }
  return o;
}

// A fault's text must not be cut when printed.
void check_reason(const std::string &reason) {
  if (reason.find('\0') != std::string::npos ||
      reason.find('\n') != std::string::npos) {
    fprintf(stderr, "a fault with a NUL or a line end: %s\n", reason.c_str());
    abort();
  }
}

FILE *as_regular_file(const uint8_t *data, size_t size) {
  int fd = memfd_create("reader_fuzz", 0);
  if (fd < 0) abort();
  for (size_t done = 0; done < size;) {
    ssize_t wrote = write(fd, data + done, size - done);
    if (wrote <= 0) abort();
    done += size_t(wrote);
  }
  lseek(fd, 0, SEEK_SET);
  FILE *file = fdopen(fd, "r");
  if (!file) abort();
  return file;
}

// The input as a regular file (memfd), read as build_instance reads files.
Outcome read_as_file(const uint8_t *data, size_t size) {
  FILE *file = as_regular_file(data, size);
  Outcome o = outcome(build_instance_from_file(file));
  fclose(file);
  free_memory();
  return o;
}

// The edge list read from a stream and from a regular file, which must
// agree; the ends of its edges, or empty with the fault.
std::vector<int> edge_list(const uint8_t *data, size_t size,
                           ReadFault &fault) {
  std::vector<int> ends[2];
  ReadFault faults[2];
  for (int k = 0; k < 2; k++) {
    FILE *file = k ? as_regular_file(data, size)
                   : fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!file) abort();
    DimacsGraph g;
    bool read = read_dimacs_edges(file, g, faults[k]);
    fclose(file);
    if (read != faults[k].reason.empty()) abort();
    check_reason(faults[k].reason);
    for (const Edge &e : g.edges) {
      ends[k].push_back(e.end1);
      ends[k].push_back(e.end2);
    }
  }
  if (ends[0] != ends[1] || faults[0].reason != faults[1].reason ||
      faults[0].line != faults[1].line) {
    fprintf(stderr, "edge list as a file and as a stream differ: \"%s\" "
            "\"%s\"\n", faults[1].reason.c_str(), faults[0].reason.c_str());
    abort();
  }
  fault = faults[0];
  return ends[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  if (announces_huge_graph(data, size)) return 0;
  FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!file) return 0;
  int loaded = build_instance_from_file(file);
  fclose(file);
  if (loaded != 1 && (instance_fault().reason.empty() || edge != nullptr ||
                      v_adj != nullptr)) {
    fprintf(stderr, "refusal without a reason or with memory left\n");
    abort();
  }
  check_reason(instance_fault().reason);
  Outcome stream = outcome(loaded);
  if (loaded == 1) {
    search_briefly(unsigned(size));
    free_memory();
  }
  Outcome as_file = read_as_file(data, size);
  if (as_file.loaded != stream.loaded || as_file.error != stream.error ||
      as_file.line != stream.line || as_file.ends != stream.ends) {
    fprintf(stderr,
            "read as a file: %d \"%s\" line %lld, %zu numbers; "
            "as a stream: %d \"%s\" line %lld, %zu numbers\n",
            as_file.loaded, as_file.error.c_str(), (long long)as_file.line,
            as_file.ends.size(), stream.loaded, stream.error.c_str(),
            (long long)stream.line, stream.ends.size());
    abort();
  }
  // Where the store loads, the edge list holds its edges, unless the
  // edge list's stricter head refused the file.
  ReadFault fault;
  std::vector<int> ends = edge_list(data, size, fault);
  if (loaded == 1 && fault.reason.empty() &&
      (ends.size() != stream.edge_numbers ||
       !std::equal(ends.begin(), ends.end(), stream.ends.begin()))) {
    fprintf(stderr, "the edge list differs from the store's edges\n");
    abort();
  }
  return 0;
}
