#include "graph/big_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <exception>

#include "graph/side_by_side.h"

// The reader's scattered writes into fresh memory and the search's random
// reads of edge weights take a page fault and a TLB entry per 2 MB instead
// of per 4 KB.
constexpr size_t huge_page = size_t(2) << 20;

size_t page_round(size_t bytes) { return (bytes + 4095) & ~size_t(4095); }

// A mapping's tail short of 2 MB would stay in small pages: on a million
// vertices that is half of each 4 MB per-vertex array, and half of the
// greedy construction's scattered reads then miss the TLB (a two-level
// page walk under a hypervisor). The tail is rounded up to a whole huge
// page where that adds at most a sixteenth to the array; otherwise (a
// small array) it stays in small pages, so the resident size stays close
// to what the array needs.
static size_t mapped_length(size_t bytes) {
  size_t length = page_round(bytes);
  size_t whole = (length + huge_page - 1) & ~(huge_page - 1);
  return whole >= length && whole - length <= length / 16 ? whole : length;
}

void *map_big(size_t bytes) {
  size_t length = mapped_length(bytes);
  // Over-map by a huge page and cut the ends off so that the array starts
  // on a 2 MB boundary.
  size_t span = length + huge_page;
  if (span < length) return nullptr;
  void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  uintptr_t begin = (at + huge_page - 1) & ~(huge_page - 1),
            end = begin + length;
  if (begin > at) munmap(raw, begin - at);
  if (at + span > end) munmap(reinterpret_cast<void *>(end), at + span - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(begin), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(begin);
}

void unmap_big(void *array, size_t bytes) {
  assert(!on_heap(bytes));
  munmap(array, mapped_length(bytes));
}

// A refusal (an older kernel) only leaves the faults to the writers.
static void populate_range(void *array, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(array, bytes, MADV_POPULATE_WRITE);
#else
  (void)array;
  (void)bytes;
#endif
}

void populate_big(void *array, size_t bytes) {
  if (array && !on_heap(bytes))
    populate_range(array, page_round(bytes));
}

void Prefault::start(void *const ranges[], const size_t lengths[],
                     int count) {
  assert(count <= most_ranges);
  assert(!worker_.joinable());  // one start per Prefault
#ifdef MADV_POPULATE_WRITE
  if (count == 0 || lengths[0] < min_bytes || usable_cores() < 2) return;
  char *at[most_ranges] = {};
  size_t length[most_ranges] = {};
  for (int k = 0; k < count; k++) {
    at[k] = static_cast<char *>(ranges[k]);
    length[k] = page_round(lengths[k]);
  }
  running_.store(true, std::memory_order_release);
  try {
    worker_ = std::thread([this, at, length, count] {
      for (int k = 0; k < count; k++)
        for (size_t done = 0; at[k] && done < length[k];
             done += slice_bytes) {
          if (stop_.load(std::memory_order_relaxed)) break;
          populate_range(at[k] + done,
                         std::min(slice_bytes, length[k] - done));
        }
      running_.store(false, std::memory_order_release);
    });
  } catch (const std::exception &) {
    // The writers fault the pages in themselves.
    running_.store(false, std::memory_order_release);
  }
#else
  (void)ranges;
  (void)lengths;
  (void)count;
#endif
}
