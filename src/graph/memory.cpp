/*
 * Asks the kernel afresh on each call for several limits, keeps the smallest in bytes, and words a
 * refusal when a request exceeds it. A limit that cannot be read counts as `unlimited` and so
 * drops out of the minimum. Figures are doubles, so large products and sums cannot wrap.
 */
#include "graph/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr double unlimited = 1e18;

// A number read from the first word of a file, or `otherwise` (cgroup
// files hold "max" when there is no limit).
double number_in(const char *path, double otherwise) {
  std::ifstream in(path);
  std::string word;
  // The digit test keeps "max" away from stod, which would throw on it.
  if (!(in >> word) || word.empty() || word[0] < '0' || word[0] > '9')
    return otherwise;
  return std::stod(word);
}

// "MemAvailable:  1234 kB" in /proc/meminfo.
double available_bytes() {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  double value;
  // Reads three words at a time, which relies on MemAvailable coming before the lines that have no
  // unit.
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") return value * 1024;
  return unlimited;
}

// Address space the process already has mapped: what an RLIMIT_AS leaves
// is the limit minus this.
double mapped_bytes() {
  long page = sysconf(_SC_PAGESIZE);
  // The first word of statm is the total mapped size in pages, not bytes.
  return number_in("/proc/self/statm", 0) * double(page > 0 ? page : 4096);
}

double rlimit_bytes(int resource) {
  struct rlimit r;
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
    return unlimited;
  return double(r.rlim_cur);
}

}  // namespace

MemoryLimit memory_limit() {
  MemoryLimit best{unlimited, "of memory this machine has"};
  auto consider = [&](double bytes, const char *what) {
    // A process already past a limit has 0 left, never a negative amount; on a tie the earlier
    // reason stays.
    if (bytes < best.bytes) best = {bytes < 0 ? 0 : bytes, what};
  };
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && size > 0)
    consider(double(pages) * double(size), "of memory this machine has");
  consider(available_bytes(), "of memory available now");
  double as = rlimit_bytes(RLIMIT_AS);
  if (as < unlimited)
    consider(as - mapped_bytes(),
             "of address space this process has left (ulimit -v)");
  double data = rlimit_bytes(RLIMIT_DATA);
  if (data < unlimited)
    consider(data - mapped_bytes(),
             "of data this process may still allocate (ulimit -d)");
  double cgroup = number_in("/sys/fs/cgroup/memory.max", unlimited);
  if (cgroup < unlimited)
    consider(cgroup - number_in("/sys/fs/cgroup/memory.current", 0),
             "that the memory limit of this control group leaves");
  return best;
}

std::string memory_shortfall(double need, const std::string &subject) {
  MemoryLimit limit = memory_limit();
  // An exact fit passes. Megabytes are cut, not rounded: 64,000,064 bytes prints as 61 MB.
  if (need <= limit.bytes) return "";
  return subject + " needs " + std::to_string(int64_t(need / 1048576)) +
         " MB, more than the " +
         std::to_string(int64_t(limit.bytes / 1048576)) + " MB " + limit.what;
}
