// A first cover in time linear in the graph, for graphs whose heap greedy
// takes seconds: the same rule (add the vertex with the most uncovered
// incidences) read from degree buckets instead of a heap, then every
// member whose neighbours are all members dropped.
#pragma once

#include <cstdint>

// On the installed graph: in_c[v] for v in 1..v_num set to 1 for the
// members of the cover and 0 otherwise. Returns the cover's size. Every
// edge is covered and no member can leave without uncovering one.
// When alone is given, alone[v] for each member v is the number of its
// incidences whose other end is outside the cover.
int linear_first_cover(int *in_c, int *alone = nullptr);

// The same on compressed rows that are not installed: vertex v's
// neighbours are adj[start[v] .. start[v + 1]) for v in 1..n, a loop at v
// is v in its own row, and adj holds 8 readable entries past its last row.
int linear_cover_of_rows(int n, const int64_t *start, const int *adj,
                         int *in_c);

// On the installed graph, from in_c[1..v_num] as given (any set, such as
// another graph's cover carried over): every edge it leaves uncovered
// gets an end, then the redundant members leave as above; alone as above.
// Returns the cover's size.
int complete_first_cover(int *in_c, int *alone = nullptr);

// Asked every 4096 additions of the construction when set: true cuts it
// short, and every vertex that still has an uncovered incidence joins at
// once (then the redundant members leave as always), so that a stop on a
// huge graph still has a cover within a pass over the lists.
extern bool (*first_cover_stop)();
