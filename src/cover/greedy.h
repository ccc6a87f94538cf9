// The greedy first cover: repeatedly add the vertex outside C that covers
// the most uncovered weight, taken from the score heap.
#pragma once

// Resets the cover state (C empty, unit weights, every edge uncovered,
// conf_change 1, time stamps 0), builds the greedy cover, records it as the
// best with step 0, prints the two initial-solution lines to report_stream
// and lists C in increasing vertex order in remove_cand. Builds the cover
// on the keyed heap unless greedy_plain_heap is set.
void init_sol();

// add() for the greedy construction: also keeps the heap in order.
void add_init(int v);

// Makes init_sol() build the cover with add_init() and the plain heap
// operations rather than their faster keyed forms, which make the same
// moves; tests hold one against the other.
extern bool greedy_plain_heap;

// From this many vertices (whose heap positions outgrow a core's cache)
// the keyed construction makes no raise of a neighbour in C, and the
// members' scores are counted once the cover is reported; below, they are
// raised as it goes. Tests set it to hold both forms against the plain
// heap.
extern int greedy_scores_counted_from;
