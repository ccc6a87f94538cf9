// The stream the engine's report lines go to: init_sol()'s two lines and
// the driver's result, verification and listing lines. The driver decides
// where it points: standard output for vcover; vcsolve, the tests, the
// benchmark and the fuzz target, which report in their own way, point it
// elsewhere or at nothing. No caller silences standard output instead.
#pragma once

#include <cstdio>

// Where the lines go; nullptr drops them. Standard output at process start.
extern FILE *report_stream;

// One line (the newline included in format), written and flushed. The
// first write or flush that fails sets report_errno to its errno, which
// stays set; later lines are still attempted, so a report to a working
// stream is never cut short by this check.
void report_line(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// 0 while every report line was written; else the errno of the first
// failure.
extern int report_errno;
