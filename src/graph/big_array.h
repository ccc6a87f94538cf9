// Arrays of the graph store that may be large: mapped on their own at a
// 2 MB boundary with transparent huge pages asked for, and threads that
// have the kernel fault in pages of them ahead of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <thread>

// Arrays below this stay on the heap, where a mapping of their own would
// waste most of a page.
constexpr size_t small_array_bytes = size_t(64) << 10;

size_t page_round(size_t bytes);
void *map_big(size_t bytes);
void unmap_big(void *array, size_t bytes);

template <typename T> T *allocate_plain(int64_t count) {
  return new (std::nothrow) T[static_cast<size_t>(count)];
}

// count is the one the array is released with. nullptr when it cannot be
// had.
template <typename T> T *allocate_big(int64_t count) {
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  if (bytes < small_array_bytes) return allocate_plain<T>(count);
  return static_cast<T *>(map_big(bytes));
}

// Has the kernel fault in (and zero) the pages of an array from
// allocate_big() now, on the calling thread, without touching its
// contents; nothing for an array on the heap or where the kernel cannot.
void populate_big(void *array, size_t bytes);

template <typename T> void release_big(T *&array, int64_t count) {
  if (!array) return;
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  if (bytes < small_array_bytes)
    delete[] array;
  else
    unmap_big(array, bytes);
  array = nullptr;
}

// While the reader scans, other threads (one per range, as far as the
// process has cores) have the kernel fault in (and zero) the pages that
// the scan and the list building will write, so that the zeroing is off
// the reader's path. MADV_POPULATE_WRITE maps the pages
// without touching their contents, so it may run over pages the reader is
// writing. The caller bounds the ranges by what the input can fill, never
// by what a header announces alone.
class Prefault {
 public:
  static constexpr int most_ranges = 3;
  // When the first range (the edge list) is shorter than min_bytes, all
  // are left to the reader.
  static constexpr size_t min_bytes = size_t(16) << 20;
  void start(void *const ranges[], const size_t lengths[], int count);
  // Before the arrays are read whole or released.
  void finish() {
    for (std::thread &worker : workers_)
      if (worker.joinable()) worker.join();
  }
  ~Prefault() { finish(); }

 private:
  std::thread workers_[most_ranges];
};
