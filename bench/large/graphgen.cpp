// Large benchmark graphs in DIMACS (p edge N M / e U V), generated rather
// than stored: uniform random, power-law (Chung-Lu) and random geometric
// (road-like: short edges in the unit square).
//
//   graphgen uniform|powerlaw|geometric N M SEED OUT
//
// uniform: M edges with both ends drawn uniformly, no loops, repeats
// possible (as /work/shared/tools/uniform_graph.py draws them, though
// not its sequence). powerlaw: the ends drawn in proportion to weights
// i^(-1/(beta-1)), beta 2.5, loops drawn again. geometric: N points in the
// unit square joined when closer than the radius that makes about M edges.
// OUT is written under a temporary name and renamed when complete.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Writer {
  FILE *f;
  std::vector<char> buf = std::vector<char>(1 << 22);
  size_t used = 0;
  void flush() {
    if (used && fwrite(buf.data(), 1, used, f) != used) {
      perror("graphgen: write");
      exit(1);
    }
    used = 0;
  }
  void number(uint64_t x) {
    char tmp[24];
    int k = 0;
    do {
      tmp[k++] = char('0' + x % 10);
      x /= 10;
    } while (x);
    while (k) buf[used++] = tmp[--k];
  }
  void edge(int a, int b) {
    if (used + 32 > buf.size()) flush();
    buf[used++] = 'e';
    buf[used++] = ' ';
    number(uint64_t(a));
    buf[used++] = ' ';
    number(uint64_t(b));
    buf[used++] = '\n';
  }
  void text(const std::string &s) {
    flush();
    fputs(s.c_str(), f);
  }
};

// Vose's alias table: a draw in proportion to the weights in O(1).
struct Alias {
  std::vector<double> prob;
  std::vector<int> alias;
  explicit Alias(const std::vector<double> &w) : prob(w.size()), alias(w.size()) {
    const size_t n = w.size();
    double sum = 0;
    for (double x : w) sum += x;
    std::vector<double> scaled(n);
    std::vector<int> small, large;
    for (size_t i = 0; i < n; i++) {
      scaled[i] = w[i] * double(n) / sum;
      (scaled[i] < 1 ? small : large).push_back(int(i));
    }
    while (!small.empty() && !large.empty()) {
      int s = small.back(), l = large.back();
      small.pop_back();
      prob[s] = scaled[s];
      alias[s] = l;
      scaled[l] -= 1 - scaled[s];
      if (scaled[l] < 1) {
        large.pop_back();
        small.push_back(l);
      }
    }
    for (int i : small) prob[i] = 1;
    for (int i : large) prob[i] = 1;
  }
  template <typename R> int draw(R &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    int i = int(rng() % prob.size());
    return u(rng) < prob[i] ? i : alias[i];
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: graphgen uniform|powerlaw|geometric N M SEED OUT\n");
    return 1;
  }
  const std::string kind = argv[1];
  const long long n = atoll(argv[2]), m = atoll(argv[3]);
  const uint64_t seed = strtoull(argv[4], nullptr, 10);
  const std::string out = argv[5], temp = out + ".partial";
  if (n < 2 || n > INT32_MAX || m < 0 ||
      (kind != "uniform" && kind != "powerlaw" && kind != "geometric")) {
    fprintf(stderr, "graphgen: bad arguments\n");
    return 1;
  }
  const size_t count_n = size_t(n);
  std::mt19937_64 rng(seed);
  Writer w{fopen(temp.c_str(), "w")};
  if (!w.f) {
    perror(temp.c_str());
    return 1;
  }
  if (kind == "uniform" || kind == "powerlaw") {
    w.text("c " + kind + " random graph, seed " + std::to_string(seed) +
           "\np edge " + std::to_string(n) + " " + std::to_string(m) + "\n");
    if (kind == "uniform") {
      for (long long i = 0; i < m; i++) {
        int a = int(rng() % uint64_t(n)) + 1, b = int(rng() % uint64_t(n - 1)) + 1;
        w.edge(a, b + (b >= a));
      }
    } else {
      std::vector<double> weight(count_n);
      for (long long i = 0; i < n; i++)
        weight[size_t(i)] = std::pow(double(i + 1), -1.0 / 1.5);
      Alias pick(weight);
      std::vector<double>().swap(weight);
      // Vertex numbers shuffled, so that the heavy ones are not 1, 2, ...
      std::vector<int> label(count_n);
      for (long long i = 0; i < n; i++) label[size_t(i)] = int(i) + 1;
      std::shuffle(label.begin(), label.end(), rng);
      for (long long i = 0; i < m; i++) {
        int a, b;
        do {
          a = pick.draw(rng);
          b = pick.draw(rng);
        } while (a == b);
        w.edge(label[size_t(a)], label[size_t(b)]);
      }
    }
  } else {
    // Expected edges n^2/2 * pi r^2 = m. Points sorted into cells of side
    // r, numbered in cell order so that neighbours have near numbers, as
    // in road graphs.
    const double r = std::sqrt(2.0 * double(m) / (M_PI * double(n) * double(n)));
    const int cells = std::max(1, int(1.0 / r));
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<float> x(count_n), y(count_n);
    std::vector<uint32_t> cell(count_n);
    for (long long i = 0; i < n; i++) {
      x[size_t(i)] = float(u(rng));
      y[size_t(i)] = float(u(rng));
      int cx = std::min(cells - 1, int(x[size_t(i)] * cells));
      int cy = std::min(cells - 1, int(y[size_t(i)] * cells));
      cell[size_t(i)] = uint32_t(cx) * uint32_t(cells) + uint32_t(cy);
    }
    std::vector<int64_t> first(size_t(cells) * cells + 1, 0);
    for (uint32_t c : cell) first[c + 1]++;
    for (size_t c = 0; c + 1 < first.size(); c++) first[c + 1] += first[c];
    std::vector<int> order(count_n);
    {
      std::vector<int64_t> fill(first.begin(), first.end() - 1);
      for (long long i = 0; i < n; i++) order[size_t(fill[cell[size_t(i)]]++)] = int(i);
    }
    std::vector<float> px(count_n), py(count_n);
    for (long long k = 0; k < n; k++) {
      px[size_t(k)] = x[size_t(order[size_t(k)])];
      py[size_t(k)] = y[size_t(order[size_t(k)])];
    }
    std::vector<float>().swap(x);
    std::vector<float>().swap(y);
    std::vector<int>().swap(order);
    std::vector<uint32_t>().swap(cell);
    const float r2 = float(r * r);
    // Two passes, counting then writing, so that the problem line comes
    // first without holding the edges.
    for (int pass = 0; pass < 2; pass++) {
      long long count = 0;
      for (int cx = 0; cx < cells; cx++)
        for (int cy = 0; cy < cells; cy++) {
          const size_t c = size_t(cx) * cells + cy;
          for (int64_t a = first[c]; a < first[c + 1]; a++)
            for (int dx = 0; dx <= 1; dx++)
              for (int dy = -1; dy <= 1; dy++) {
                if (dx == 0 && dy < 0) continue;
                int ox = cx + dx, oy = cy + dy;
                if (ox >= cells || oy < 0 || oy >= cells) continue;
                const size_t o = size_t(ox) * cells + oy;
                for (int64_t b = (o == c ? a + 1 : first[o]); b < first[o + 1]; b++) {
                  float ddx = px[size_t(a)] - px[size_t(b)], ddy = py[size_t(a)] - py[size_t(b)];
                  if (ddx * ddx + ddy * ddy < r2) {
                    if (pass == 0)
                      count++;
                    else
                      w.edge(int(a) + 1, int(b) + 1);
                  }
                }
              }
        }
      if (pass == 0)
        w.text("c random geometric graph, seed " + std::to_string(seed) +
               "\np edge " + std::to_string(n) + " " + std::to_string(count) + "\n");
    }
  }
  w.flush();
  if (fclose(w.f) != 0 || rename(temp.c_str(), out.c_str()) != 0) {
    perror(out.c_str());
    return 1;
  }
  return 0;
}
