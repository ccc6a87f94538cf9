/*
 * Turns the command line into a filled Options struct, or into an exit status when the run should
 * end there. CLI11 matches the options and stores paths, words and flags directly; the numbers
 * arrive as text and go through the two strict parsers here, which refuse forms the C conversions
 * would take. Checks across options come last, since they need the converted values. The table of
 * write kinds feeds the accepted words, the help text and the lookup, so a new row reaches all
 * three.
 */
#include "vcsolve/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "formats/graph_formats.h"
#include "vcsolve/solve.h"

#ifndef VCSOLVE_VERSION
#define VCSOLVE_VERSION "unknown"
#endif
#ifndef VCSOLVE_COMMIT
#define VCSOLVE_COMMIT "unknown"
#endif

// A const at namespace scope is private to its file by default; the extern declaration in
// options.h, included above, is what lets other files link to this.
const char *const vcsolve_version = VCSOLVE_VERSION;
const char *const vcsolve_commit = VCSOLVE_COMMIT;

// The third field decides which side of the cover is listed, so independent-set and clique pick
// the same vertices and differ only in name and wording. The first row doubles as the fallback of
// write_kind_info.
const WriteKindInfo write_kinds[4] = {
    {WriteKind::cover, "cover", true,
     "the cover in the PACE solution form (\"s vc N K\", vertices 1..N)"},
    {WriteKind::cover_list, "cover-list", true,
     "the cover's vertices one per line, with the graph file's own ids"},
    {WriteKind::independent_set, "independent-set", false,
     "the vertices outside the cover, one per line"},
    {WriteKind::clique, "clique", false,
     "with --complement: the same set, a clique of the graph"},
};

const WriteKindInfo &write_kind_info(WriteKind kind) {
  for (const WriteKindInfo &k : write_kinds)
    if (k.kind == kind) return k;
  // Reached only for a value with no row; the caller still gets a valid reference, to the cover
  // row.
  return write_kinds[0];
}

// Checks the characters first and the range second, so why can tell a malformed word from a number
// that is too big. On failure value keeps what it held.
bool parse_decimal_int(const std::string &text, long long low, long long high,
                       long long &value, std::string &why) {
  // Skips one sign. Empty text is fine here: text[0] is then the terminating null, i stays 0, and
  // the next line finds no digits. A lone "-" fails there too, with i = 1 and size 1.
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digits = i < text.size();
  for (size_t k = i; k < text.size(); k++)
    digits = digits && text[k] >= '0' && text[k] <= '9';
  if (!digits) {
    why = "\"" + text + "\" is not a whole number";
    return false;
  }
  // Leading zeros read as decimal, as vcover reads its arguments: 010 is
  // ten, not eight.
  errno = 0;
  long long v = strtoll(text.c_str(), nullptr, 10);
  // Past the long long range strtoll returns the nearest limit, which could pass the comparison
  // when low or high is that limit, so errno is tested as well. With a range of 1..4096, "5000"
  // gives "5000 is outside 1..4096".
  if (errno == ERANGE || v < low || v > high) {
    why = text + " is outside " + std::to_string(low) + ".." +
          std::to_string(high);
    return false;
  }
  value = v;
  return true;
}

bool parse_seconds(const std::string &text, double &value, std::string &why) {
  // Digits with at most one decimal point, then an optional exponent
  // ("1e3", "2.5E-1"): no sign, unit, hex, "inf" or "nan", which strtod
  // would also take.
  size_t i = 0, digits = 0;
  // Moves the shared position i past a run of digits and returns the run's length, which may be 0.
  // For "2.5E-1" the calls return 1, 1 and 1, and i ends at the text's end.
  auto skip_digits = [&] {
    size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
    return i - from;
  };
  digits = skip_digits();
  if (i < text.size() && text[i] == '.') {
    i++;
    digits += skip_digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  bool ok = digits > 0;
  if (ok && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
    // An exponent mark needs digits after it, so "1e" and "1e+" fail.
    ok = skip_digits() > 0;
  }
  // A position short of the end means trailing characters: "60s" stops at i = 2 of 3.
  if (!ok || i != text.size()) {
    std::string word;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char c : text) word += char(tolower(static_cast<unsigned char>(c)));
    // Dropping the sign lets "-inf" get the "not finite" message as well; text itself is unchanged
    // for the message.
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
    if (word == "inf" || word == "infinity" || word == "nan")
      why = "\"" + text + "\" is not a finite number of seconds";
    else
      why = "\"" + text + "\" is not a number of seconds (e.g. 60, 0.5 or 1e3)";
    return false;
  }
  // Too large a power of ten gives infinity, beyond the range too; too
  // small a one gives 0, which the limit allows.
  double v = strtod(text.c_str(), nullptr);
  // Written as a negation so that a NaN would fail too, since comparisons with NaN are false.
  // "1e999" becomes infinity and stops here.
  if (!(v <= 1e9)) {
    why = text + " seconds is more than 1e9";
    return false;
  }
  value = v;
  return true;
}

namespace {

// Built from the format table at run time, so the help follows the formats the readers offer.
std::string formats_help() {
  std::string text = "Formats:\n";
  for (const FormatInfo &f : graph_formats())
    text += "  " + std::string(f.name) + ": " + f.summary + "\n";
  return text +
         "Detected from the header and the extension unless --format is\n"
         "given; .gz files are read compressed; - is standard input.\n\n";
}

// These numbers repeat the Exit enum in options.h; change both together.
const char *footer =
    "Exit status: 0 solved (cover found and verified; with --verify: the\n"
    "cover is valid), 1 usage error or an output that cannot be written,\n"
    "2 bad input or out of memory, 3 verification failed, 4 stopped before\n"
    "any cover was found.\n";

// Levenshtein distance with a single row instead of a full table: before row i is computed, row[j]
// holds the distance from the first i - 1 characters of a to the first j of b.
size_t edit_distance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // Keeps the previous row's entry to the upper left, which the loop overwrites before the next
    // column needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The closest long option to a mistyped one, "" when none is close.
std::string suggestion(const CLI::App &app, std::string typed) {
  // Cuts off an attached value, so "--tiem=5" is compared as "--tiem", at distance 2 from
  // "--time".
  typed = typed.substr(0, typed.find('='));
  std::string best;
  // Starting at 3 with a strict comparison accepts at most two edits, and on a tie keeps the first
  // option registered.
  size_t best_distance = 3;
  for (const CLI::Option *option : app.get_options()) {
    for (const std::string &name : option->get_lnames()) {
      size_t d = edit_distance(typed, "--" + name);
      if (d < best_distance) {
        best_distance = d;
        best = "--" + name;
      }
    }
  }
  return best;
}

// Returns the usage status so that a caller can report and leave in one statement.
int fail(const std::string &message) {
  fprintf(stderr, "vcsolve: %s\n", message.c_str());
  return usage;
}

}  // namespace

// The first fault found ends the call, so o may be partly filled whenever the result is not -1.
int parse_options(int argc, char **argv, Options &o) {
  CLI::App app{"vcsolve: minimum vertex cover by edge-weighted local search",
               "vcsolve"};
  app.footer(formats_help() + footer);
  // Leaves unknown words in app.remaining() instead of raising a parse error, which is what lets
  // the loop after parsing suggest a near name.
  app.allow_extras();
  app.set_version_flag("-V,--version",
                       std::string("vcsolve ") + vcsolve_version + " (" +
                           vcsolve_commit + ")");
  // Kept as text so that the strict parsers below, not CLI11's own conversions, decide what a
  // number is.
  std::string target, time, wall, seed, jobs, write;
  std::vector<std::string> write_names;
  for (const WriteKindInfo &k : write_kinds) write_names.push_back(k.name);

  app.add_option("graph", o.graph, "graph file, - for standard input")
      ->type_name("GRAPH");
  app.add_option("-f,--format", o.format, "input format (default: detected)")
      ->check(CLI::IsMember(format_names()));
  app.add_flag("--ignore-weights", o.ignore_weights,
               "read a graph with vertex weights (METIS, DIMACS v lines) as "
               "unweighted: the cover is then of minimum size, not weight");
  app.add_option("-k,--target", target,
                 "stop at a cover of this size (0: as small as the time "
                 "allows)")
      ->type_name("K");
  app.add_option("-t,--time", time,
                 "CPU seconds per search, fractions and exponents allowed "
                 "(default 60)")
      ->type_name("SECONDS");
  app.add_option("-W,--wall-limit", wall,
                 "wall-clock seconds for the whole run, reading included")
      ->type_name("SECONDS");
  app.add_option("-s,--seed", seed, "random seed (with --jobs, the first)")
      ->type_name("N");
  app.add_option("-o,--output", o.output,
                 "write the answer to FILE (- : standard output, or the "
                 "\"vertices\" key with --json)")
      ->type_name("FILE");
  std::string write_help = "what --output holds (or the --verify file):";
  for (const WriteKindInfo &k : write_kinds)
    write_help += std::string("\n  ") + k.name + ": " + k.help;
  app.add_option("-w,--write", write, write_help)
      ->check(CLI::IsMember(write_names));
  app.add_flag("-c,--complement", o.complement,
               "solve on the complement graph (maximum clique via --write "
               "clique)");
  app.add_flag("--json", o.json, "print one JSON object as the report");
  app.add_option("--trace", o.trace,
                 "write every improvement as CSV: cpu_seconds,step,size,seed")
      ->type_name("FILE");
  app.add_option("--verify", o.verify,
                 "check COVER_FILE against the graph instead of solving")
      ->type_name("COVER_FILE");
  // The pointer is kept for the excludes call on --progress: the two flags together are a parse
  // error.
  auto *quiet = app.add_flag("-q,--quiet", o.quiet, "no progress display");
  app.add_flag("-p,--progress", o.progress,
               "progress lines every second even when standard error is not "
               "a terminal")
      ->excludes(quiet);
  app.add_option("-j,--jobs", jobs, "run this many seeds in parallel processes")
      ->type_name("N");
  auto *no_reduce = app.add_flag(
      "--no-reduce", o.no_reduce,
      "search the whole graph, without the exact reductions (for "
      "comparing; the lower bound is still given)");
  std::string search_help =
      "classic: the engine's search, as vcover makes it; large: a step "
      "that does not grow with the cover; auto (default): large for first "
      "covers of " + std::to_string(large_from_cover_size) +
      " vertices or more";
  app.add_option("--search", o.search, search_help)
      ->check(CLI::IsMember({search_kind_name(SearchKind::automatic),
                             search_kind_name(SearchKind::classic),
                             search_kind_name(SearchKind::large)}));
  app.add_option("--method", o.method,
                 "auto: the exact search proves the kernel's components when "
                 "the kernel has at most 1100 vertices, or is sparse (density "
                 "below 0.01) with at most 200000, after a short local search "
                 "(or beside the searches with --jobs); on a sparse graph "
                 "whose kernel's (or own) clique partition bounds the cover "
                 "at least as well as the reductions, a SAT solver first "
                 "looks for a cover at that bound (a fifth of the time; not "
                 "with --target); "
                 "search: local search only; exact: the same on any kernel")
      ->check(CLI::IsMember({"auto", "search", "exact"}));
  app.add_option("--kernel", o.kernel,
                 "write the reduced graph (the kernel) as DIMACS, the offset "
                 "in a comment line")
      ->type_name("FILE")
      ->excludes(no_reduce);
  // Help and version text that did not reach its reader (a full disk, a
  // closed pipe) is a failure like any other output's.
  auto printed = [](int status) {
    // Buffered text can fail as late as the flush, so the stream's state is tested only after it.
    std::cout.flush();
    if (std::cout) return status;
    std::fprintf(stderr, "vcsolve: cannot write standard output: %s\n",
                 std::strerror(errno));
    // The cast gives both returns the type int, which the lambda's deduced return type requires.
    return int(usage);
  };
  // The help and version exceptions derive from ParseError, so their handlers must come first;
  // otherwise both requests would end with the usage status.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    app.exit(e);
    return printed(solved);
  } catch (const CLI::CallForVersion &e) {
    app.exit(e);
    return printed(solved);
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return usage;
  }
  // Runs for the default word too. The result goes to search_kind, outside Options, so it must be
  // set before a search starts.
  parse_search_kind(o.search.c_str(), search_kind);

  // Both branches return, so only the first leftover word is reported. A lone "-" names standard
  // input and therefore counts as a second graph, not as an option.
  for (const std::string &extra : app.remaining()) {
    if (extra.size() > 1 && extra[0] == '-') {
      std::string near = suggestion(app, extra);
      return fail("unknown option " + extra +
                  (near.empty() ? "" : "; did you mean " + near + "?") +
                  " (see --help)");
    }
    return fail("one graph file only: " + extra + " is a second one");
  }
  if (o.graph.empty()) return fail("a graph file is needed (see --help)");

  std::string why;
  long long value = 0;
  // An option given with an empty value ("--time ''", from a script's
  // unset variable) is a fault, not the default.
  auto given = [&](const char *option, const std::string &text) {
    return !text.empty() || app.count(option) > 0;
  };
  if (given("--target", target)) {
    if (!parse_decimal_int(target, 0, INT_MAX, value, why))
      return fail("--target: " + why);
    // The cast cannot lose anything, as the range just checked lies within int.
    o.target = int(value);
  }
  if (given("--seed", seed)) {
    if (!parse_decimal_int(seed, INT_MIN, INT_MAX, value, why))
      return fail("--seed: " + why);
    o.seed = int(value);
  }
  // Remembered separately because "--jobs 1" leaves o.jobs equal to its default.
  o.jobs_given = given("--jobs", jobs);
  if (o.jobs_given) {
    if (!parse_decimal_int(jobs, 1, 4096, value, why))
      return fail("--jobs: " + why);
    // Must be stored, like the seed, before the sum below: seed 2147483647 with 2 jobs needs
    // 2147483648 and is refused. The sum is made in 64 bits, since in int it would overflow.
    o.jobs = int(value);
  }
  // The seeds are seed .. seed + jobs - 1, each a 32-bit seed as vcover's.
  if (int64_t(o.seed) + o.jobs - 1 > INT_MAX)
    return fail("--seed " + std::to_string(o.seed) + " with --jobs " +
                std::to_string(o.jobs) + " needs seeds up to " +
                std::to_string(int64_t(o.seed) + o.jobs - 1) +
                ", beyond 2147483647");
  if (given("--time", time) && !parse_seconds(time, o.time, why))
    return fail("--time: " + why);
  if (given("--wall-limit", wall)) {
    // Parsed into a local because wall_limit is an optional: left unset it means no limit was
    // given, which differs from a limit of 0.
    double w = 0;
    if (!parse_seconds(wall, w, why)) return fail("--wall-limit: " + why);
    o.wall_limit = w;
  }
  // Separates an explicit "--write cover" from the default kind, for the last check of this
  // function.
  o.write_given = !write.empty();
  for (const WriteKindInfo &k : write_kinds)
    if (write == k.name) o.write = k.kind;

  // Holds a reference to a field of o, not a copy, paired with the option's name for the messages.
  struct Named {
    const char *option;
    const std::string &path;
  };
  // An empty path is also the default of an option not given, so app.count tells the two apart.
  // This must come before the later checks, which take an empty path as "not given".
  for (Named n : {Named{"--output", o.output}, Named{"--trace", o.trace},
                  Named{"--kernel", o.kernel}, Named{"--verify", o.verify}})
    if (app.count(n.option) > 0 && n.path.empty())
      return fail(std::string(n.option) +
                  " needs a file name (- for standard output)");
  // A check writes no answer: a file named beside it would be left as it
  // was, or not made, without a word.
  if (!o.verify.empty())
    for (Named n : {Named{"--output", o.output}, Named{"--trace", o.trace},
                    Named{"--kernel", o.kernel}})
      if (!n.path.empty())
        return fail(std::string("--verify checks a cover file and writes "
                                "nothing: ") +
                    n.option + " cannot be given with it");
  // Standard input can be read through only once, so the two inputs cannot share it.
  if (o.graph == "-" && o.verify == "-")
    return fail("the graph and the --verify file cannot both be standard "
                "input");
  // One stream only on standard output, or none of them can be read back
  // (the JSON report after a kernel's edges does not parse). With --json,
  // --output - puts the answer inside the report.
  std::vector<const char *> on_stdout;
  // Collects each claim on standard output. "--json --trace -" makes two and fails; "--json
  // --output -" makes one and passes. The message names the first two, in this order.
  if (o.json) on_stdout.push_back("--json");
  if (o.output == "-" && !o.json) on_stdout.push_back("--output");
  if (o.kernel == "-") on_stdout.push_back("--kernel");
  if (o.trace == "-") on_stdout.push_back("--trace");
  if (on_stdout.size() > 1)
    return fail(std::string(on_stdout[0]) + " and " + on_stdout[1] +
                " cannot both be standard output");
  if (o.write == WriteKind::clique && !o.complement)
    return fail("--write clique needs --complement: a clique of the graph "
                "is an independent set of its complement");
  // With --verify the kind is still useful without an output, because it tells how the checked
  // file is written.
  if (o.write_given && o.output.empty() && o.verify.empty())
    return fail("--write needs --output");
  // Lies outside the Exit values 0 to 4, so it cannot be mistaken for a status.
  return -1;
}
