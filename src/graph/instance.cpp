#include "graph/instance.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <new>

int v_num;
int e_num;
Edge *edge;
int *v_edge_count;
int **v_adj;
int **v_edges;

int *edge_weight;
int *uncov_stack;
int *index_in_uncov_stack;
int *dscore;
int64_t *time_stamp;
int *v_in_c;
int *remove_cand;
int *index_in_remove_cand;
int *best_v_in_c;
int *conf_change;
int *my_heap;
int *pos_in_my_heap;
int my_heap_count;

static std::string error_text;
static int64_t error_line;
static int64_t announced_edges;

int64_t instance_announced_edges() { return announced_edges; }

const std::string &instance_error() { return error_text; }
int64_t instance_error_line() { return error_line; }

static int fail(int64_t line, const std::string &what) {
  error_line = line;
  error_text = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
  return 0;
}

/*------------------------------------------------------------------------*/
// Allocation.

template <typename T> static T *allocate(int64_t count) {
  return new (std::nothrow) T[static_cast<size_t>(count)];
}

static void release_all() {
  if (v_adj)
    for (int v = 1; v <= v_num; v++) delete[] v_adj[v];
  if (v_edges)
    for (int v = 1; v <= v_num; v++) delete[] v_edges[v];
  delete[] edge;
  delete[] edge_weight;
  delete[] uncov_stack;
  delete[] index_in_uncov_stack;
  delete[] dscore;
  delete[] time_stamp;
  delete[] v_edges;
  delete[] v_adj;
  delete[] v_edge_count;
  delete[] v_in_c;
  delete[] remove_cand;
  delete[] index_in_remove_cand;
  delete[] best_v_in_c;
  delete[] conf_change;
  delete[] my_heap;
  delete[] pos_in_my_heap;
  edge = nullptr;
  edge_weight = uncov_stack = index_in_uncov_stack = nullptr;
  dscore = nullptr;
  time_stamp = nullptr;
  v_edges = v_adj = nullptr;
  v_edge_count = v_in_c = remove_cand = index_in_remove_cand = nullptr;
  best_v_in_c = conf_change = my_heap = pos_in_my_heap = nullptr;
  v_num = e_num = 0;
}

void free_memory() { release_all(); }

// Bytes the store needs for n vertices and m edges: per edge the entry, its
// weight, its two slots in the uncovered set and two incidences of two
// entries each; per vertex the eleven per-vertex arrays.
static double needed_bytes(int64_t n, int64_t m) {
  double per_edge = sizeof(Edge) + 3 * sizeof(int) + 4 * sizeof(int);
  double per_vertex = 9 * sizeof(int) + sizeof(int64_t) + 2 * sizeof(int *);
  return per_edge * m + per_vertex * (n + 1);
}

static double machine_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? double(pages) * double(size) : 1e18;
}

// Allocates every array but the per-vertex lists, in the store's order.
static int allocate_arrays(int64_t line, int64_t n, int64_t m) {
  double need = needed_bytes(n, m), have = machine_bytes();
  if (need > have)
    return fail(line, "the graph needs " +
                          std::to_string(int64_t(need / 1048576)) +
                          " MB, more than the " +
                          std::to_string(int64_t(have / 1048576)) +
                          " MB of memory this machine has");
  v_num = static_cast<int>(n);
  e_num = static_cast<int>(m);
  bool ok = (edge = allocate<Edge>(m)) && (edge_weight = allocate<int>(m)) &&
            (uncov_stack = allocate<int>(m)) &&
            (index_in_uncov_stack = allocate<int>(m)) &&
            (dscore = allocate<int>(n + 1)) &&
            (time_stamp = allocate<int64_t>(n + 1)) &&
            (v_edges = allocate<int *>(n + 1)) &&
            (v_adj = allocate<int *>(n + 1)) &&
            (v_edge_count = allocate<int>(n + 1)) &&
            (v_in_c = allocate<int>(n + 1)) &&
            (remove_cand = allocate<int>(n + 1)) &&
            (index_in_remove_cand = allocate<int>(n + 1)) &&
            (best_v_in_c = allocate<int>(n + 1)) &&
            (conf_change = allocate<int>(n + 1)) &&
            (my_heap = allocate<int>(n + 1)) &&
            (pos_in_my_heap = allocate<int>(n + 1));
  if (ok) {
    for (int64_t v = 0; v <= n; v++) v_adj[v] = v_edges[v] = nullptr;
    for (int64_t v = 0; v <= n; v++) v_edge_count[v] = 0;
  } else {
    if (v_adj) {
      // Lists were never allocated: keep release_all from walking them.
      delete[] v_adj;
      v_adj = nullptr;
    }
    delete[] v_edges;
    v_edges = nullptr;
    release_all();
    return fail(line, "out of memory for " + std::to_string(n) +
                          " vertices and " + std::to_string(m) + " edges");
  }
  my_heap_count = 0;
  return 1;
}

// Builds the per-vertex lists from the edge list and v_edge_count.
static int build_lists() {
  for (int v = 1; v <= v_num; v++) {
    v_adj[v] = allocate<int>(v_edge_count[v]);
    v_edges[v] = allocate<int>(v_edge_count[v]);
    if (!v_adj[v] || !v_edges[v]) {
      release_all();
      return fail(0, "out of memory for the neighbour lists");
    }
  }
  int *fill = allocate<int>(int64_t(v_num) + 1);
  if (!fill) {
    release_all();
    return fail(0, "out of memory for the neighbour lists");
  }
  for (int v = 1; v <= v_num; v++) fill[v] = 0;
  for (int e = 0; e < e_num; e++) {
    int a = edge[e].end1, b = edge[e].end2;
    v_edges[a][fill[a]] = e;
    v_edges[b][fill[b]] = e;
    v_adj[a][fill[a]] = b;
    v_adj[b][fill[b]] = a;
    fill[a]++;
    fill[b]++;
  }
  delete[] fill;
  return 1;
}

int build_instance_from_edges(int n, int64_t m, const Edge *edges) {
  error_text.clear();
  error_line = 0;
  if (n < 0 || m < 0 || m > INT32_MAX)
    return fail(0, "the graph's counts do not fit in 32 bits");
  if (!allocate_arrays(0, n, m)) return 0;
  for (int64_t e = 0; e < m; e++) {
    int a = edges[e].end1, b = edges[e].end2;
    if (a < 1 || a > n || b < 1 || b > n || a == b) {
      release_all();
      return fail(0, "edge " + std::to_string(e) + " is not an edge of 1.." +
                         std::to_string(n));
    }
    edge[e] = edges[e];
    v_edge_count[a]++;
    v_edge_count[b]++;
  }
  return build_lists();
}

/*------------------------------------------------------------------------*/
// The DIMACS reader.

namespace {

struct Reader {
  FILE *file;
  int64_t line = 1;
  int64_t token_line = 0;  // line of the last item read
  bool read_error = false;

  int next() {
    int c = getc(file);
    if (c == '\n') line++;
    if (c == EOF && ferror(file)) read_error = true;
    return c;
  }
  void back(int c) {
    if (c == EOF) return;
    if (c == '\n') line--;
    ungetc(c, file);
  }
  int skip_space() {
    int c;
    do c = next();
    while (c != EOF && isspace(c));
    if (c != EOF) token_line = line;
    return c;
  }
};

enum class Scan { ok, end, not_number, too_large };

// A decimal integer with optional sign after optional white space, as "%d"
// takes it, but refusing what does not fit in 32 bits.
Scan scan_int(Reader &in, int64_t &value, std::string &text) {
  int c = in.skip_space();
  if (c == EOF) return Scan::end;
  text.clear();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    text += char(c);
    c = in.next();
  }
  if (c == EOF || !isdigit(c)) {
    while (c != EOF && !isspace(c) && text.size() < 20) {
      text += char(c);
      c = in.next();
    }
    return Scan::not_number;
  }
  int64_t v = 0;
  bool big = false;
  while (c != EOF && isdigit(c)) {
    if (text.size() < 24) text += char(c);
    if (v <= INT32_MAX) v = v * 10 + (c - '0');
    if (v > int64_t(INT32_MAX) + 1) big = true;
    c = in.next();
  }
  in.back(c);
  if (negative) v = -v;
  if (big || v > INT32_MAX || v < INT32_MIN) return Scan::too_large;
  value = v;
  return Scan::ok;
}

// One count of the problem line: like scan_int, but a missing number
// leaves the count at 0, as sscanf leaves an unconverted field.
bool parse_count(const char *&p, int64_t &value, bool &present) {
  while (*p && isspace(static_cast<unsigned char>(*p))) p++;
  const char *q = p;
  if (*q == '+' || *q == '-') q++;
  present = isdigit(static_cast<unsigned char>(*q));
  if (!present) return true;
  bool negative = *p == '-';
  int64_t v = 0;
  for (; isdigit(static_cast<unsigned char>(*q)); q++)
    if ((v = v * 10 + (*q - '0')) > int64_t(INT32_MAX) + 1) return false;
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = v;
  p = q;
  return true;
}

const char *skip_word(const char *p) {
  while (*p && isspace(static_cast<unsigned char>(*p))) p++;
  while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
  return p;
}

int read_edges(Reader &in, bool accept_short_section) {
  std::string text;
  for (int e = 0; e < e_num; e++) {
    int tag = in.skip_space();
    if (tag == EOF) goto short_section;
    {
      int after = in.next();
      if (after != EOF && !isspace(after) && !isdigit(after) && after != '+' &&
          after != '-') {
        std::string word(1, char(tag));
        while (after != EOF && !isspace(after) && word.size() < 20) {
          word += char(after);
          after = in.next();
        }
        return fail(in.token_line, "edge tag \"" + word +
                                 "\" is more than one character");
      }
      in.back(after);
    }
    int64_t ends[2];
    for (int k = 0; k < 2; k++) {
      switch (scan_int(in, ends[k], text)) {
      case Scan::end:
        goto short_section;
      case Scan::not_number:
        return fail(in.token_line, "vertex \"" + text +
                                 "\" is not a decimal integer");
      case Scan::too_large:
        return fail(in.token_line, "number " + text + " does not fit in 32 bits");
      case Scan::ok:
        break;
      }
      if (ends[k] < 1 || ends[k] > v_num)
        return fail(in.token_line, "vertex " + std::to_string(ends[k]) +
                                 " is outside 1.." + std::to_string(v_num));
    }
    if (ends[0] == ends[1])
      return fail(in.token_line, "edge from vertex " + std::to_string(ends[0]) +
                               " to itself");
    edge[e].end1 = static_cast<int>(ends[0]);
    edge[e].end2 = static_cast<int>(ends[1]);
    v_edge_count[ends[0]]++;
    v_edge_count[ends[1]]++;
    continue;
  short_section:
    if (in.read_error) return fail(0, "the file cannot be read");
    if (accept_short_section) {
      // The arrays keep the announced size; only e_num shrinks.
      e_num = e;
      return 1;
    }
    return fail(in.token_line, "the edge section ends after " + std::to_string(e) +
                             " of the " + std::to_string(e_num) +
                             " edges the problem line announces");
  }
  return 1;
}

}  // namespace

int build_instance(const char *path) {
  error_text.clear();
  error_line = 0;
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  int result = build_instance_from_file(file, false);
  fclose(file);
  return result;
}

int build_instance_from_file(FILE *file, bool accept_short_section) {
  error_text.clear();
  error_line = 0;
  announced_edges = 0;
  Reader in{file};

  char *text = nullptr;
  size_t capacity = 0;
  int64_t problem_line = 0;
  for (;;) {
    errno = 0;
    ssize_t length = getline(&text, &capacity, file);
    if (length < 0) {
      bool unreadable = ferror(file);
      free(text);
      return unreadable ? fail(0, "the path is not a readable file")
                        : fail(0, "the file has no problem line (\"p edge N M\")");
    }
    if (text[0] == 'p') {
      problem_line = in.token_line = in.line;
      in.line++;
      break;
    }
    in.line++;
  }
  // "p WORD N M": the two words are skipped whatever they hold.
  const char *p = skip_word(skip_word(text));
  int64_t counts[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    bool present;
    if (!parse_count(p, counts[k], present)) {
      free(text);
      return fail(problem_line, "a count on the problem line does not fit "
                                "in 32 bits");
    }
    if (!present) break;
  }
  free(text);
  if (counts[0] < 0 || counts[1] < 0)
    return fail(problem_line, "negative count on the problem line");
  if (!allocate_arrays(problem_line, counts[0], counts[1])) return 0;
  announced_edges = counts[1];
  int ok = read_edges(in, accept_short_section);
  if (!ok) {
    std::string why = error_text;
    int64_t where = error_line;
    release_all();
    error_text = why;
    error_line = where;
    return 0;
  }
  return build_lists();
}
