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

// The swap loops of sift_up() and my_heap_shiftdown() with x carried in a
// hole: x's key does not change on the way, so every comparison is the
// one the swaps make, and so is every slot taken. Each returns x's slot.
inline int keyed_sift_up(KeyedHeapSlot *h, int *pos, int p, KeyedHeapSlot x) {
  while (p > 0) {
    int parent = (p - 1) / 2;
    if (!(x.key > h[parent].key)) break;
    h[p] = h[parent];
    pos[h[p].vertex] = p;
    p = parent;
  }
  h[p] = x;
  pos[x.vertex] = p;
  return p;
}

inline void keyed_sift_down(KeyedHeapSlot *h, int *pos, int count, int p,
                            KeyedHeapSlot x) {
  // Slot p is a leaf from count / 2 on. Without branches: a right child at
  // slot `count` (every caller's vacated last slot, inside the array) is
  // read but never taken.
  const int half = count / 2;
  while (p < half) {
    int l = 2 * p + 1, r = l + 1;
    // The four grandchildren share a line or two: asked for now, the next
    // level's comparison need not wait for them (the top's sift from the
    // root crosses twenty levels on a million vertices).
    __builtin_prefetch(h + (2 * l + 1 < count ? 2 * l + 1 : count));
    int child = l + int((r < count) & (h[r].key > h[l].key));
    if (x.key > h[child].key) break;
    h[p] = h[child];
    pos[h[p].vertex] = p;
    p = child;
  }
  h[p] = x;
  pos[x.vertex] = p;
}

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
  if (q != last) {
    const KeyedHeapSlot moved = h[last];
    if (keyed_sift_up(h, pos, q, moved) == q)
      keyed_sift_down(h, pos, last, q, moved);
  }
  keyed_sift_up(h, pos, last, {key, v});
}
