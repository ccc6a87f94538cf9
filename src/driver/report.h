// Verification of the recorded best cover and the report lines, all
// written to report_stream (cover/report_stream.h).
#pragma once

// 1 when the recorded best cover covers every edge; otherwise prints the
// first uncovered edge and returns 0. It does not compare best_c_size with
// the number of members.
int check_solution();

// Lists the complement of the recorded best cover as an independent set.
void print_solution();

// The three result lines: size, step and CPU time of the best cover.
void print_result();
