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
