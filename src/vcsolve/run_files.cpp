/*
 * Checks the paths of a run's three outputs against its inputs and each other, opens those that
 * were asked for, and later finishes and commits them in the order output, trace, kernel. Each
 * step stops at the first failure, with a message and the usage status from refuse().
 */
#include "vcsolve/run_files.h"

#include <cstdio>

int Outputs::open(const Options &o) {
  struct Named {
    const char *option;
    const std::string &path;
  };
  const Named named[] = {{"--output", o.output},
                         {"--trace", o.trace},
                         {"--kernel", o.kernel}};
  for (const Named &a : named) {
    for (const std::string &input : {o.graph, o.verify})
      if (same_file(a.path, input))
        return refuse(std::string(a.option) + " " + a.path +
                      " is an input of the run; it would be overwritten");
    // Comparing addresses within the array takes each pair once and no path with itself: three
    // pairs for three names.
    for (const Named &b : named)
      if (&a < &b && same_file(a.path, b.path))
        return refuse(std::string(a.option) + " and " + b.option +
                      " name the same file " + a.path);
  }
  // With --verify the paths are still checked, but nothing is opened.
  if (!o.verify.empty()) return -1;
  std::string why;
  // Here the cover goes into the JSON report, so "-" is not opened as a file.
  bool output_in_json = o.json && o.output == "-";
  if (!o.output.empty() && !output_in_json && !output.open(o.output, why))
    return refuse("cannot write " + o.output + ": " + why);
  if (!o.trace.empty()) {
    if (!trace.open(o.trace, why))
      return refuse("cannot write " + o.trace + ": " + why);
    // The columns match the rows that search() writes.
    fprintf(trace.stream(), "cpu_seconds,step,size,seed\n");
  }
  if (!o.kernel.empty() && !kernel.open(o.kernel, why))
    return refuse("cannot write " + o.kernel + ": " + why);
  return -1;
}

int Outputs::finish() {
  std::string why;
  for (OutputFile *f : {&output, &trace, &kernel})
    if (!f->finish(why)) return refuse("cannot write " + f->name() + ": " + why);
  return -1;
}

int Outputs::commit() {
  std::string why;
  for (OutputFile *f : {&output, &trace, &kernel})
    if (!f->commit(why)) return refuse("cannot write " + f->name() + ": " + why);
  // Success gives the status solved here, not the -1 of open() and finish().
  return solved;
}

int refuse(const std::string &message) {
  fprintf(stderr, "vcsolve: %s\n", printable(message).c_str());
  return usage;
}

