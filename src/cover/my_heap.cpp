/*
 * Keeps vertices in a binary max-heap by dscore, with pos_in_my_heap giving each one's slot so
 * that any vertex can be removed by position. The plain operations move vertices only through
 * my_heap_swap(), which updates both arrays together. The keyed form copies each score next to its
 * vertex in separate slots; between keyed_heap_begin() and keyed_heap_end() those slots hold the
 * current order and scores, and the end writes both back.
 */
#include "cover/my_heap.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "graph/big_array.h"

void my_heap_swap(int a, int b) {
  int va = my_heap[a], vb = my_heap[b];
  my_heap[a] = vb;
  my_heap[b] = va;
  pos_in_my_heap[vb] = a;
  pos_in_my_heap[va] = b;
}

static inline int key(int slot) { return dscore[my_heap[slot]]; }

void my_heap_shiftdown(int p) {
  while (!my_heap_is_leaf(p)) {
    int l = my_heap_left_child(p), r = my_heap_right_child(p);
    int child = (r < my_heap_count && key(r) > key(l)) ? r : l;
    // An equal child is still swapped up, whereas sift_up() stops at a tie; changing either
    // comparison changes which of several equal vertices comes out first.
    if (key(p) > key(child)) return;
    my_heap_swap(p, child);
    p = child;
  }
}

static void sift_up(int p) {
  while (p > 0 && key(p) > key(my_heap_parent(p))) {
    my_heap_swap(p, my_heap_parent(p));
    p = my_heap_parent(p);
  }
}

void my_heap_insert(int v) {
  int p = my_heap_count++;
  my_heap[p] = v;
  pos_in_my_heap[v] = p;
  sift_up(p);
}

int my_heap_remove(int p) {
  assert(p >= 0 && p < my_heap_count);
  int n = --my_heap_count;
  // The last slot needs no refilling.
  if (p == n) return my_heap[n];
  my_heap_swap(p, n);
  int moved = my_heap[p];
  sift_up(p);
  // The vertex moved into the gap may belong higher or lower, so both directions are tried, from
  // wherever sift_up() left it. If it rose, it outscores everything below and this stops at once.
  if (n > 0) my_heap_shiftdown(pos_in_my_heap[moved]);
  return my_heap[n];
}

int my_heap_remove_first() {
  assert(my_heap_count > 0);
  int n = --my_heap_count;
  my_heap_swap(0, n);
  if (n > 0) my_heap_shiftdown(0);
  return my_heap[n];
}

/*------------------------------------------------------------------------*/

bool keyed_heap_wide_only = false;
KeyedLayout keyed_heap_layout = KeyedLayout::none;
void *keyed_heap_slots = nullptr;
PackedSlots keyed_heap_packing;
// The slot count and size the slots were allocated with.
static int64_t keyed_slots_count;
static size_t keyed_slot_bytes;

template <typename L> static void fill_slots(L layout) {
  typename L::Slot *h = keyed_slots<L>();
  for (int p = 0; p < my_heap_count; p++)
    h[p] = layout.make(dscore[my_heap[p]], my_heap[p]);
}

// Restores the vertices still in the heap; those already taken keep the dscore they have.
template <typename L> static void write_back(L layout) {
  const typename L::Slot *h = keyed_slots<L>();
  for (int p = 0; p < my_heap_count; p++) {
    int v = layout.vertex(h[p]);
    my_heap[p] = v;
    dscore[v] = layout.key(h[p]);
  }
}

KeyedLayout keyed_heap_begin() {
  keyed_slots_count = int64_t(v_num) + 1;
  // Packed when the largest vertex number and the largest score a vertex
  // can have (its degree) fit in one word together.
  int shift = int(std::bit_width(unsigned(v_num)));
  // With 1000 vertices the number takes 10 bits, leaving 22 for the score, so packing is chosen up
  // to a score of 4194303.
  int most = 0;
  for (int v = 1; v <= v_num; v++) most = std::max(most, dscore[v]);
  bool packed = !keyed_heap_wide_only && shift < 32 &&
                int(std::bit_width(unsigned(most))) <= 32 - shift;
  keyed_slot_bytes = packed ? sizeof(PackedSlots::Slot) : sizeof(KeyedHeapSlot);
  // Mapped in huge pages on a large graph: the sifts' reads are scattered
  // over the whole array.
  keyed_heap_slots = allocate_big<unsigned char>(
      keyed_slots_count * int64_t(keyed_slot_bytes));
  if (!keyed_heap_slots) return keyed_heap_layout = KeyedLayout::none;
  if (packed) {
    keyed_heap_packing = {shift, uint32_t((uint64_t(1) << shift) - 1)};
    fill_slots(keyed_heap_packing);
    return keyed_heap_layout = KeyedLayout::packed;
  }
  fill_slots(WideSlots{});
  return keyed_heap_layout = KeyedLayout::wide;
}

void keyed_heap_end() {
  if (keyed_heap_layout == KeyedLayout::packed)
    write_back(keyed_heap_packing);
  else
    write_back(WideSlots{});
  unsigned char *slots = static_cast<unsigned char *>(keyed_heap_slots);
  release_big(slots, keyed_slots_count * int64_t(keyed_slot_bytes));
  keyed_heap_slots = nullptr;
  keyed_heap_layout = KeyedLayout::none;
}
