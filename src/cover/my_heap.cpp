#include "cover/my_heap.h"

#include <algorithm>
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
  if (p == n) return my_heap[n];
  my_heap_swap(p, n);
  int moved = my_heap[p];
  sift_up(p);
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

KeyedHeapSlot *keyed_heap_slot = nullptr;
// The slot count the slots were allocated with.
static int64_t keyed_slots;

bool keyed_heap_begin() {
  keyed_slots = int64_t(v_num) + 1;
  // Mapped in huge pages on a large graph: the sifts' reads are scattered
  // over the whole array.
  keyed_heap_slot = allocate_big<KeyedHeapSlot>(keyed_slots);
  if (!keyed_heap_slot) return false;
  for (int p = 0; p < my_heap_count; p++)
    keyed_heap_slot[p] = {dscore[my_heap[p]], my_heap[p]};
  return true;
}

void keyed_heap_end() {
  const KeyedHeapSlot *h = keyed_heap_slot;
  for (int p = 0; p < my_heap_count; p++) {
    my_heap[p] = h[p].vertex;
    dscore[h[p].vertex] = h[p].key;
  }
  for (int v = 1; v <= v_num; v++) {
    int at = pos_in_my_heap[v];
    if (at < 0) {
      dscore[v] += -1 - at;
      pos_in_my_heap[v] = -1;
    }
  }
  release_big(keyed_heap_slot, keyed_slots);
}

void keyed_heap_insert(int v) {
  assert(v >= 1 && v <= v_num && my_heap_count <= v_num);
  int p = my_heap_count++;
  keyed_sift_up(keyed_heap_slot, pos_in_my_heap, p, {dscore[v], v});
}

// my_heap_remove(p) without the removed vertex written anywhere: the
// plain heap leaves it just past the end, where nothing reads it.
static inline void keyed_take(KeyedHeapSlot *h, int *pos, int p) {
  int n = --my_heap_count;
  if (p == n) return;
  KeyedHeapSlot moved = h[n];
  int at = keyed_sift_up(h, pos, p, moved);
  if (n > 0) keyed_sift_down(h, pos, n, at, moved);
}

int keyed_heap_take_top() {
  assert(my_heap_count > 0);
  KeyedHeapSlot *h = keyed_heap_slot;
  int v = h[0].vertex;
  dscore[v] = h[0].key;
  keyed_take(h, pos_in_my_heap, 0);
  pos_in_my_heap[v] = -1;
  return v;
}
