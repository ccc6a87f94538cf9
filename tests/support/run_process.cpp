/*
 * Starts child programs with their standard streams tied to files, and watches processes through
 * /proc. start_program() returns at once with the pid and the capture paths; finish_program()
 * waits, reads the captures and removes them, so it is called once for each start. run_program()
 * does both in a row. Between the two, a test can use children_of() or catches_signal() on the
 * running pid.
 */
#include "support/run_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char **environ;

namespace {
// Every path handed out, removed when the test process ends, so that a
// run leaves nothing in /tmp.
struct TempPaths {
  std::vector<std::string> paths;
  ~TempPaths() {
    // A capture that finish_program() already removed makes unlink() fail here, which does no
    // harm.
    for (const std::string &p : paths) unlink(p.c_str());
  }
};
TempPaths temp_paths;
}  // namespace

// Only makes up a name, without creating the file. The pid keeps test processes running side by
// side apart, the counter the calls within one.
std::string temp_path(const std::string &name) {
  static int counter = 0;
  std::string path = "/tmp/vcover_test_" + std::to_string(getpid()) + "_" +
                     std::to_string(counter++) + "_" + name;
  temp_paths.paths.push_back(path);
  return path;
}

// Reads to the end of the stream without asking for a size, since /proc files report a size of 0.
// A file that cannot be opened gives an empty string.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Started start_program(const std::vector<std::string> &argv,
                      const std::string &stdin_path,
                      const std::string &stdout_path, Spawn where) {
  Started s;
  s.out_path = stdout_path.empty() ? temp_path("out") : stdout_path;
  s.out_owned = stdout_path.empty();
  s.err_path = temp_path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(),
      O_RDONLY, 0);
  // A capture is created or emptied, but a path given by the caller is opened as it stands,
  // without O_CREAT, so it must exist already.
  if (stdout_path.empty())
    posix_spawn_file_actions_addopen(&actions, 1, s.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(),
                                     O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, s.err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (where == Spawn::own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  } else if (where == Spawn::own_session) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  }
  // posix_spawn() does not search PATH, so argv[0] has to be a path to the program.
  if (posix_spawn(&s.pid, args[0], &actions, &attributes, args.data(),
                  environ) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

Ran finish_program(const Started &s) {
  Ran r;
  int status = 0;
  waitpid(s.pid, &status, 0);
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (s.out_owned) {
    r.out = read_file(s.out_path);
    unlink(s.out_path.c_str());
  }
  r.err = read_file(s.err_path);
  unlink(s.err_path.c_str());
  return r;
}

Ran run_program(const std::vector<std::string> &argv,
                const std::string &stdin_path,
                const std::string &stdout_path) {
  return finish_program(start_program(argv, stdin_path, stdout_path));
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  DIR *proc = opendir("/proc");
  if (!proc) return out;
  while (dirent *d = readdir(proc)) {
    pid_t p = atoi(d->d_name);
    if (p <= 0) continue;
    std::string stat = read_file("/proc/" + std::string(d->d_name) + "/stat");
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses, so the state and parent pid are read after the last one. A process that ended
    // since readdir() reads as empty and is skipped.
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state;
    int ppid;
    if (sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == pid)
      out.push_back(p);
  }
  closedir(proc);
  return out;
}

bool catches_signal(pid_t pid, int sig, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // SigCgt: the process's caught signals, a hexadecimal mask, bit sig - 1.
    const std::string status =
        read_file("/proc/" + std::to_string(pid) + "/status");
    // For SIGTERM, signal 15, the bit tested is 14, mask 4000 in hexadecimal.
    const size_t at = status.find("SigCgt:");
    if (at != std::string::npos &&
        (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> (sig - 1) & 1))
      return true;
    // The deadline is checked after the mask, so even a wait of 0 seconds looks once. After a
    // false return the pid is already reaped and must not be waited for again.
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count() > seconds) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
