#include <cstdio>
#include <cstring>

#include "cover/report_stream.h"
#include "driver/report.h"
#include "driver/run.h"
#include "graph/instance.h"

int main(int argc, char *argv[]) {
  if (argc != 5) {
    printf("usage: \n");
    fflush(stdout);
    return 1;
  }
  // The incidence lists wait for the search: a run whose greedy cover
  // meets the target never reads them.
  incidence_lists_later = true;
  if (build_instance(argv[1]) != 1) {
    const ReadFault &fault = instance_fault();
    if (!fault.reason.empty()) {
      if (fault.line > 0) printf("line %lld: ", (long long)fault.line);
      printf("%s\n", fault.reason.c_str());
      fflush(stdout);
    }
    printf("can't open instance file\n");
    fflush(stdout);
    return -1;
  }

  // A number without a leading integer is 0, the seed too.
  RunSettings settings;
  sscanf(argv[2], "%d", &settings.target);
  sscanf(argv[3], "%d", &settings.seed);
  sscanf(argv[4], "%d", &settings.seconds);
  report_stream = stdout;
  run_engine(settings);

  if (check_solution() == 1)
    print_result();
  else
    report_line("the solution is wrong.\n");
  free_memory();
  // A report that did not reach its reader (a full disk, a closed pipe) is
  // not a completed run.
  if (report_errno != 0) {
    fprintf(stderr, "vcover: cannot write the report to standard output: %s\n",
            strerror(report_errno));
    return 1;
  }
  return 0;
}
