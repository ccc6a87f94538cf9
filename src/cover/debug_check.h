// Full-state checkers for tests: each recomputes from scratch what the
// incremental state keeps and compares. Never called on the product path.
// On a mismatch they return 0 and debug_check_failure() says which
// invariant broke, and where.
#pragma once

#include <string>

// Membership against the member list and its index map, every score
// against the weights, the uncovered set and its index map, and, when
// check_size, that C has exactly c_size members.
int debug_check_cover_state(bool check_size = true);

// Heap order, and my_heap and pos_in_my_heap being inverses.
int debug_check_heap();

const std::string &debug_check_failure();
