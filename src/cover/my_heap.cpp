#include "cover/my_heap.h"

#include <cassert>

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
