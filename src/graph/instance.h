// The instance reader and the graph store: the chief header of graph/.
//
// build_instance() reads a DIMACS graph into the process-wide store
// (graph/store.h), allocating every solver array once; free_memory()
// releases them.
#pragma once

#include <cstdio>

#include "graph/dimacs.h"
#include "graph/edge.h"
#include "graph/store.h"

// Reads a DIMACS graph. Returns 1 when the graph is loaded and every array
// allocated; returns 0 having allocated nothing otherwise, with the reason
// in instance_fault() (no reason when the file cannot be opened). A large
// graph is read and its lists built by several threads, all of them joined
// before it returns; the store is the same as one thread would build.
int build_instance(const char *path);

// The same from an open stream, which the caller closes.
int build_instance_from_file(FILE *file);

// Why the last build_instance(), build_instance_from_file() or
// build_instance_from_edges() failed; an empty reason when it did not, or
// when the file could not be opened.
const ReadFault &instance_fault();
