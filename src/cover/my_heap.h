// Indexed binary max-heap of vertices keyed by dscore, used by the greedy
// construction only. The heap does not watch dscore: whoever changes the
// key of a vertex in the heap takes it out and puts it back. Ties decide
// the greedy cover, so the tie rules below are part of its definition:
// a vertex rises only past a strictly smaller key, and sinks past an equal
// one; on equal children the left one is taken.
#pragma once

#include <cstdint>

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
// the heap and is -1 for each vertex taken out, so that one read says
// whether a vertex is in the heap and where. The scores of the vertices
// taken out are the caller's to set.
//
// A slot is laid out one of two ways, chosen by keyed_heap_begin(). Wide:
// key and vertex as two ints. Packed, where every vertex number and every
// score fit in 32 bits together: the key above the vertex in one word, so
// that the slots take half the memory (4 MB instead of 8 on a million
// vertices, whose random reads are most of the construction's time). Keys
// in the heap are never negative (a vertex's count of uncovered
// incidences), and comparing packed words by key alone is comparing one
// word with the other's key and the largest vertex field.

struct KeyedHeapSlot {
  int key;  // the vertex's score
  int vertex;
};

struct WideSlots {
  using Slot = KeyedHeapSlot;
  int key(Slot s) const { return s.key; }
  int vertex(Slot s) const { return s.vertex; }
  Slot make(int key, int v) const { return {key, v}; }
  // a's key is strictly larger than b's.
  bool above(Slot a, Slot b) const { return a.key > b.key; }
  // Below every slot that can be in the heap.
  Slot floor() const { return {INT32_MIN, 0}; }
};

struct PackedSlots {
  using Slot = uint32_t;
  int shift;     // bits of the vertex field
  uint32_t low;  // the vertex field's mask
  int key(Slot s) const { return int(s >> shift); }
  int vertex(Slot s) const { return int(s & low); }
  Slot make(int key, int v) const {
    return (uint32_t(key) << shift) | uint32_t(v);
  }
  bool above(Slot a, Slot b) const { return a > (b | low); }
  Slot floor() const { return 0; }
};

// Tests only: the wide layout even where the packed one would do.
extern bool keyed_heap_wide_only;

enum class KeyedLayout { none, wide, packed };
// Which layout the slots have while the keyed heap runs.
extern KeyedLayout keyed_heap_layout;
extern void *keyed_heap_slots;
extern PackedSlots keyed_heap_packing;

template <typename L> typename L::Slot *keyed_slots() {
  return static_cast<typename L::Slot *>(keyed_heap_slots);
}

// Takes over the plain heap's contents, keys read from dscore, and returns
// the layout chosen; none when the slots cannot be had.
KeyedLayout keyed_heap_begin();
// Writes the slots back into my_heap and the keys into dscore and
// releases the slots.
void keyed_heap_end();

// The swap loops of sift_up() and my_heap_shiftdown() with x carried in a
// hole: x's key does not change on the way, so every comparison is the
// one the swaps make, and so is every slot taken. Each returns x's slot.
template <typename L>
inline int keyed_sift_up(L layout, typename L::Slot *h, int *pos,
                         int p, typename L::Slot x) {
  while (p > 0) {
    int parent = int(unsigned(p - 1) >> 1);
    if (!layout.above(x, h[parent])) break;
    h[p] = h[parent];
    pos[layout.vertex(h[p])] = p;
    p = parent;
  }
  h[p] = x;
  pos[layout.vertex(x)] = p;
  return p;
}

template <typename L>
inline void keyed_sift_down(L layout, typename L::Slot *h, int *pos,
                            int count, int p, typename L::Slot x) {
  // Slot p is a leaf from count / 2 on. A right child at slot `count`
  // (every caller's vacated last slot, inside the array, which the caller
  // fills afterwards or leaves past the end) is read but never taken: it
  // holds the floor while the sift runs.
  h[count] = layout.floor();
  const int half = count / 2;
  while (p < half) {
    int l = 2 * p + 1, r = l + 1;
    // The four grandchildren share a line or two, and so do the eight
    // slots below them: asked for now, the next two levels' comparisons
    // need not wait for them (the top's sift from the root crosses twenty
    // levels on a million vertices, and every level below the first few
    // misses the caches).
    const int64_t below = 4 * int64_t(l) + 3;
    __builtin_prefetch(h + (2 * l + 1 < count ? 2 * l + 1 : count));
    __builtin_prefetch(h + (below < count ? below : count));
    int child = l + int(layout.above(h[r], h[l]));
    if (layout.above(x, h[child])) break;
    h[p] = h[child];
    pos[layout.vertex(h[p])] = p;
    p = child;
  }
  h[p] = x;
  pos[layout.vertex(x)] = p;
}

// my_heap_insert(v): v enters with its dscore as key.
template <typename L> inline void keyed_heap_insert(L layout, int v) {
  int p = my_heap_count++;
  keyed_sift_up(layout, keyed_slots<L>(), pos_in_my_heap, p,
                layout.make(dscore[v], v));
}

// my_heap_remove(0): the top vertex leaves, its position set to -1;
// returns it. The removed vertex is written nowhere: the plain heap leaves
// it just past the end, where nothing reads it.
template <typename L> inline int keyed_heap_take_top(L layout) {
  typename L::Slot *h = keyed_slots<L>();
  int *pos = pos_in_my_heap;
  const typename L::Slot top = h[0];
  const int v = layout.vertex(top);
  const int n = --my_heap_count;
  if (n > 0) {
    // The last vertex cannot rise from the root.
    const typename L::Slot moved = h[n];
    keyed_sift_down(layout, h, pos, n, 0, moved);
  }
  pos[v] = -1;
  return v;
}

// For v in the heap at slot q, what lowering dscore[v] by one and then
// my_heap_remove(q) and my_heap_insert(v) would do; inline for the greedy
// construction's inner loop. The last vertex takes v's slot and sifts from
// there (up past strictly smaller parents, or else down past children
// that are not strictly smaller, among the slots before the last), then v
// goes back in at the last slot and rises past strictly smaller parents.
// A vertex that rose needs no sift down: its children are the vertex it
// passed last, which was smaller, and that one's former child, no larger.
template <typename L>
inline void keyed_heap_lower_one(L layout, int v, int q) {
  typename L::Slot *h = keyed_slots<L>();
  int *pos = pos_in_my_heap;
  const int last = my_heap_count - 1;
  const int key = layout.key(h[q]) - 1;
  if (q != last) {
    const typename L::Slot moved = h[last];
    if (keyed_sift_up(layout, h, pos, q, moved) == q)
      keyed_sift_down(layout, h, pos, last, q, moved);
  }
  keyed_sift_up(layout, h, pos, last, layout.make(key, v));
}
