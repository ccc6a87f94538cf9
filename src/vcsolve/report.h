// The report of a run, built once as a JSON object: --json prints it, and
// the text report is read from the same object, so the two never disagree.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>

#include "vcsolve/options.h"
#include "vcsolve/portfolio.h"
#include "vcsolve/problem.h"
#include "vcsolve/verify.h"

using Report = nlohmann::ordered_json;

struct RunFacts {
  const Options *options = nullptr;
  const EdgeGraph *input = nullptr;   // as read
  const EdgeGraph *solved = nullptr;  // the graph or its complement
  const Reduction *reduction = nullptr;
  const JobsOutcome *jobs = nullptr;
  const SearchResult *best = nullptr;
  CoverCheck check;
  int size = 0;            // of the cover of the solved graph
  bool optimal = false;
  int64_t lower_bound = 0;
  StopReason stop = StopReason::time;
  double total_cpu = 0, total_wall = 0;
  int64_t total_steps = 0;
  const std::vector<int64_t> *vertices = nullptr;  // for --output - --json
  const std::vector<std::string> *vertex_names = nullptr;  // the same, named
  const char *solve_method = nullptr;  // --method, when it was given
  const Report *exact = nullptr;  // the exact stage's figures, when it ran
};

Report build_run_report(const RunFacts &facts);
// The text report; the caller flushes and checks out.
void print_run_report(FILE *out, const Report &report);

struct VerifyFacts {
  const Options *options = nullptr;
  const EdgeGraph *input = nullptr;
  bool independent_set = false;
  CoverCheck check;
};

Report build_verify_report(const VerifyFacts &facts);
void print_verify_report(FILE *out, const Report &report);

// One line on standard output; bytes that are not UTF-8 never abort the
// dump. The caller checks standard output.
void print_json(const Report &report);
