// Arrays of the graph store that may be large: mapped on their own at a
// 2 MB boundary with transparent huge pages asked for, and a thread that
// has the kernel fault in pages of them ahead of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <new>
#include <thread>

// Arrays below this stay on the heap, where a mapping of their own would
// waste most of a page.
constexpr size_t small_array_bytes = size_t(64) << 10;

// Whether allocate_big() puts an array of this many bytes on the heap
// (else in a mapping of its own, which comes zeroed).
constexpr bool on_heap(size_t bytes) { return bytes < small_array_bytes; }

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
  if (on_heap(bytes)) return allocate_plain<T>(count);
  return static_cast<T *>(map_big(bytes));
}

// Has the kernel fault in (and zero) the pages of an array from
// allocate_big() now, on the calling thread, without touching its
// contents; nothing for an array on the heap or where the kernel cannot.
void populate_big(void *array, size_t bytes);

template <typename T> void release_big(T *&array, int64_t count) {
  if (!array) return;
  size_t bytes = sizeof(T) * static_cast<size_t>(count);
  if (on_heap(bytes))
    delete[] array;
  else
    unmap_big(array, bytes);
  array = nullptr;
}

// While the reader scans, one other thread has the kernel fault in (and
// zero) the pages that the scan and the list building will write, the
// ranges in turn and the edge list first, so that the zeroing is off the
// reader's path. MADV_POPULATE_WRITE maps the pages without touching their
// contents, so it may run over pages the reader is writing. The caller
// bounds the ranges by what the input can fill, never by what a header
// announces alone. One thread, not one per range: the reader takes its
// scan helper only once this one has ended (running()), so that no more
// than two threads of the read run at once and its CPU time stays within
// twice its wall time.
class Prefault {
 public:
  static constexpr int most_ranges = 3;
  // When the first range (the edge list) is shorter than min_bytes, all
  // are left to the reader.
  static constexpr size_t min_bytes = size_t(16) << 20;
  // What the thread faults in between two looks at stop_.
  static constexpr size_t slice_bytes = size_t(8) << 20;
  void start(void *const ranges[], const size_t lengths[], int count);
  // True until the thread has faulted in every range or stopped.
  bool running() const { return running_.load(std::memory_order_acquire); }
  // Before the arrays are read whole or released: the thread stops after
  // the slice in hand, and the pages it has not reached are faulted in by
  // their writers, the list builders' two threads, rather than by this
  // one while they wait.
  void finish() {
    stop_.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
    running_.store(false, std::memory_order_release);
  }
  ~Prefault() { finish(); }

 private:
  std::thread worker_;
  std::atomic<bool> running_{false}, stop_{false};
};
