// What vcsolve says about the exact reduction stage: the statistics line
// for --progress and the kernel file for --kernel.
#pragma once

#include <cstdio>
#include <string>

#include "vcsolve/problem.h"

// Kernel size, offset, bound, time, and per rule what it removed.
void print_reduction(FILE *out, const Reduction &r, const EdgeGraph &given);

// The kernel as DIMACS; comment lines give the offset (the optimum of the
// graph is offset + the optimum of the kernel) and the lower bound. The
// caller checks the stream.
void write_kernel(FILE *file, const std::string &instance, const Reduction &r);
