// Indexed binary max-heap of vertices keyed by dscore, used by the greedy
// construction only. The heap does not watch dscore: whoever changes the
// key of a vertex in the heap takes it out and puts it back. Ties decide
// the greedy cover, so the tie rules below are part of its definition:
// a vertex rises only past a strictly smaller key, and sinks past an equal
// one; on equal children the left one is taken.
#pragma once

#include "graph/instance.h"

inline int my_heap_left_child(int i) { return 2 * i + 1; }
inline int my_heap_right_child(int i) { return 2 * i + 2; }
inline int my_heap_parent(int i) { return (i - 1) / 2; }
inline bool my_heap_is_leaf(int i) {
  return i >= my_heap_count / 2 && i < my_heap_count;
}

void my_heap_swap(int a, int b);
void my_heap_shiftdown(int p);
void my_heap_insert(int v);
int my_heap_remove(int p);
int my_heap_remove_first();

/*------------------------------------------------------------------------*/
// The same heap with each slot's key stored beside its vertex, for the
// greedy construction, whose sifts would otherwise read dscore through
// my_heap at every level: one array to read per level instead of two
// scattered ones, and a sift that carries its vertex in a hole and writes
// it once instead of swapping at each level. Its operations make exactly
// the moves of the ones above (same slots, same ties), so my_heap after
// keyed_heap_end() is what the plain operations leave.
//
// In between, the heap owns its vertices' scores: the key in a vertex's
// slot is its dscore, and dscore itself is stale for the vertices in the
// heap until keyed_heap_end() writes the keys back. my_heap is stale too;
// my_heap_count is kept, and pos_in_my_heap is kept for the vertices in
// the heap and is negative for each vertex taken out, so that one read
// says whether a vertex is in the heap and where. A taken vertex's
// position also holds what its score gained since it was taken: -1 less
// the gain (keyed_heap_raise_taken()), which keyed_heap_end() adds to its
// dscore; so the construction touches one array, not two, for a neighbour
// in C.

struct KeyedHeapSlot {
  int key;  // the vertex's score
  int vertex;
};
extern KeyedHeapSlot *keyed_heap_slot;

// Takes over the plain heap's contents, keys read from dscore; false
// when the slots cannot be had.
bool keyed_heap_begin();
// my_heap_insert(v): v enters with its dscore as key.
void keyed_heap_insert(int v);
// my_heap_remove(0): the top vertex leaves, its key written to its dscore
// and its position set to -1; returns it.
int keyed_heap_take_top();
// Writes the slots back into my_heap and the keys into dscore, adds to
// the dscore of each vertex taken out what it gained since, and releases
// the slots.
void keyed_heap_end();

// For v taken out of the heap: what raising dscore[v] by one would do.
inline void keyed_heap_raise_taken(int v) { pos_in_my_heap[v]--; }

// For v in the heap at slot q, what lowering dscore[v] by one and then
// my_heap_remove(q) and my_heap_insert(v) would do; inline for the greedy
// construction's inner loop. The last vertex takes v's slot and sifts from
// there (up past strictly smaller parents, or else down past children
// that are not strictly smaller, among the slots before the last), then v
// goes back in at the last slot and rises past strictly smaller parents.
// A vertex that rose needs no sift down: its children are the vertex it
// passed last, which was smaller, and that one's former child, no larger.
inline void keyed_heap_lower_one(int v, int q) {
  KeyedHeapSlot *h = keyed_heap_slot;
  int *pos = pos_in_my_heap;
  const int last = my_heap_count - 1;
  const int key = h[q].key - 1;
  int p = q;
  if (q != last) {
    const KeyedHeapSlot moved = h[last];
    while (p > 0) {
      int parent = (p - 1) >> 1;
      if (!(moved.key > h[parent].key)) break;
      h[p] = h[parent];
      pos[h[p].vertex] = p;
      p = parent;
    }
    if (p == q) {
      const int half = last / 2;
      while (p < half) {
        int l = 2 * p + 1, r = l + 1;
        // Without branches: which child (a right child at `last`, the
        // moved vertex's old slot, is read but never taken), and the
        // grandchildren's line asked for.
        __builtin_prefetch(h + (2 * l + 1 < last ? 2 * l + 1 : last));
        int child = l + int((r < last) & (h[r].key > h[l].key));
        if (moved.key > h[child].key) break;
        h[p] = h[child];
        pos[h[p].vertex] = p;
        p = child;
      }
    }
    h[p] = moved;
    pos[moved.vertex] = p;
    p = last;
  }
  while (p > 0) {
    int parent = (p - 1) >> 1;
    if (!(key > h[parent].key)) break;
    h[p] = h[parent];
    pos[h[p].vertex] = p;
    p = parent;
  }
  h[p] = {key, v};
  pos[v] = p;
}
