// vcsolve's command line: one table of what --write can hold, the options
// and their checks. A new option is added in options.cpp, to the Options
// struct and to the run where it acts.
#pragma once

#include <optional>
#include <string>

enum class WriteKind { cover, cover_list, independent_set, clique };

// One row per kind: its --write value and whether it lists the members of
// the cover (else the vertices outside it).
struct WriteKindInfo {
  WriteKind kind;
  const char *name;
  bool members;
  const char *help;
};
extern const WriteKindInfo write_kinds[4];
const WriteKindInfo &write_kind_info(WriteKind kind);

enum Exit {
  solved = 0,
  usage = 1,              // also: an output that cannot be written
  bad_input = 2,          // also: out of memory
  verification_failed = 3,
  no_cover_yet = 4,       // stopped before any cover was found
};

struct Options {
  std::string graph;
  std::string format;
  int target = 0;
  double time = 60;                   // CPU seconds per search
  std::optional<double> wall_limit;   // wall seconds for the whole run
  int seed = 1;
  std::string output;
  WriteKind write = WriteKind::cover;
  bool write_given = false;
  bool complement = false;
  bool json = false;
  std::string trace;
  std::string verify;
  bool quiet = false;
  bool progress = false;
  int jobs = 1;
  bool jobs_given = false;
  bool no_reduce = false;
  std::string kernel;
  bool ignore_weights = false;
  std::string search = "auto";  // sets search_kind (vcsolve/solve.h)
  std::string method = "auto";  // the exact stage (vcsolve/exact_stage.h)
};

// Returns -1 to go on, else the exit status (after --help, --version or a
// message on standard error).
int parse_options(int argc, char **argv, Options &o);

// Strict decimal numbers: the whole text, no octal or hex reading of a
// leading 0, no unit suffix. False with a short reason.
bool parse_decimal_int(const std::string &text, long long low, long long high,
                       long long &value, std::string &why);
bool parse_seconds(const std::string &text, double &value, std::string &why);

extern const char *const vcsolve_version;
extern const char *const vcsolve_commit;
