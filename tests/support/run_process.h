// Runs a program the way a shell user would and captures what it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Ran {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out, err;
};

struct Started {
  pid_t pid = -1;
  std::string out_path, err_path;
  bool out_owned = true;  // out_path is a capture file, read and removed
};

// Where the program runs: in this process's group, in a group of its own
// (a shell's job: the terminal's stops act on it), or in a session of its
// own (as a daemon's: its orphans' new parent, this process, is outside).
enum class Spawn { here, own_group, own_session };

// stdin_path: a file for standard input ("" : /dev/null). stdout_path: a
// file for standard output instead of a capture ("" : captured in out).
Started start_program(const std::vector<std::string> &argv,
                      const std::string &stdin_path = "",
                      const std::string &stdout_path = "",
                      Spawn where = Spawn::here);
Ran finish_program(const Started &s);
Ran run_program(const std::vector<std::string> &argv,
                const std::string &stdin_path = "",
                const std::string &stdout_path = "");

std::string read_file(const std::string &path);
std::string temp_path(const std::string &name);
// The pids whose parent is pid.
std::vector<pid_t> children_of(pid_t pid);
// Waits until pid has a handler of its own for sig, within the deadline:
// a signal sent before that meets the default action, and on a loaded
// machine the handlers can come well after any fixed pause. Past the
// deadline the process is killed and reaped, so that none outlives a
// failed test (one blocked on a pipe would never end).
bool catches_signal(pid_t pid, int sig, double seconds = 20);
