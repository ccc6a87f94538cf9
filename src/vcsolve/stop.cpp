#include "vcsolve/stop.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "search/local_search.h"
#include "vcsolve/options.h"

namespace {

volatile sig_atomic_t phase = int(Phase::reading);
volatile sig_atomic_t cause = int(StopCause::none);
// Read by the handler whichever thread sets it: lock-free, so safe there.
std::atomic<bool> cover_at_hand{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> signalled{false};

// Fixed storage, since the handler may read it at any moment: a slot is
// filled before it is marked used and unmarked before it is reused.
constexpr int slots = 8;
char temporary[slots][PATH_MAX];
volatile sig_atomic_t used[slots];

// The searches forked beside this process, for the job-control stops it
// passes on; the same rules as for the temporaries. --jobs allows 4096.
constexpr int search_slots = 4100;
volatile sig_atomic_t search_pid[search_slots];
volatile sig_atomic_t searches_high = 0;  // no slot at or past it is used

void pass_to_searches(int sig) {
  for (int i = 0; i < searches_high; i++)
    if (search_pid[i] > 0) kill(pid_t(search_pid[i]), sig);
}

// The searches are in process groups of their own, so a terminal's stop
// (Ctrl-Z, or a background run's read or write of the terminal) reaches
// this process only: they are stopped with it and continued with it.
void on_job_stop(int sig) {
  const int saved = errno;
  pass_to_searches(SIGSTOP);
  struct sigaction standard {}, mine {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(sig, &standard, &mine);
  // Pending while its handler runs; let through, it stops the process
  // here until it is continued.
  raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  sigaction(sig, &mine, nullptr);
  pass_to_searches(SIGCONT);
  errno = saved;
}

void say(const char *text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

void on_stop(int sig) {
  const bool first = StopCause(int(cause)) == StopCause::none;
  cause = int(sig == SIGALRM ? StopCause::wall_limit : StopCause::signal);
  search_stop_requested = 1;
  signalled = true;
  Phase now = Phase(phase);
  if (now == Phase::searching) return;
  if (now == Phase::reducing && cover_at_hand) return;
  // The answer is near: the first stop lets it be checked and written (a
  // run past its time, stopped then, would lose it), a second one ends the
  // program.
  // A soft CPU limit repeats its signal every second past it: like the
  // wall clock's, that is no second request.
  if (now == Phase::writing && (sig == SIGALRM || sig == SIGXCPU || first))
    return;
  for (int i = 0; i < slots; i++)
    if (used[i]) unlink(temporary[i]);
  if (now == Phase::writing) {
    say("vcsolve: stopped while writing the answer; nothing written\n");
    _exit(128 + sig);
  }
  say(sig == SIGALRM ? "vcsolve: the wall-clock limit passed while "
                     : "vcsolve: stopped while ");
  say(now == Phase::reading ? "reading the graph" : "reducing the graph");
  say("; no cover yet, nothing written\n");
  _exit(no_cover_yet);
}

void on_stop_in_child(int sig) {
  cause = int(sig == SIGALRM ? StopCause::wall_limit : StopCause::signal);
  search_stop_requested = 1;
  signalled = true;
}

void catch_unless_ignored(int sig, const struct sigaction &action) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  sigaction(sig, &action, nullptr);
}

void install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGALRM}) sigaction(sig, &action, nullptr);
  // The other signals whose default would end the run with its
  // temporaries left behind and its answer lost: a closed terminal or
  // session, a soft CPU limit, a user's signal. One ignored by whoever
  // started the run (nohup) stays ignored.
  for (int sig : {SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU})
    catch_unless_ignored(sig, action);
}

void install_job_stops(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) catch_unless_ignored(sig, action);
}

}  // namespace

void start_stop_handling(double wall_seconds) {
  // A write to a closed pipe (vcsolve ... | head) fails as any other
  // write does: named, the outputs rolled back, exit status 1.
  signal(SIGPIPE, SIG_IGN);
  install(on_stop);
  install_job_stops(on_job_stop);
  if (wall_seconds < 0) return;
  itimerval timer{};
  double whole = std::floor(wall_seconds);
  timer.it_value.tv_sec = time_t(whole);
  timer.it_value.tv_usec = suseconds_t((wall_seconds - whole) * 1e6);
  // A zero value would disarm the timer: a limit of 0 stops at once.
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0)
    timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void catch_stop_signals_in_child() {
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  phase = int(Phase::searching);
  // A terminal's stop sent while the fork was under way waits here, held:
  // ignoring it drops it (the parent passes it on once it knows this
  // search). A search writes to the terminal only to say that it ran out
  // of memory: from its process group, not the terminal's, that write
  // would stop it for good under `stty tostop`, so those stay ignored.
  signal(SIGTSTP, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  install(on_stop_in_child);
  signal(SIGTSTP, SIG_DFL);
  searches_high = 0;
}

sigset_t hold_signals_for_fork() {
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGALRM, SIGHUP, SIGUSR1, SIGUSR2, SIGXCPU,
                  SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  return before;
}

void release_signals_after_fork(const sigset_t &before) {
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void set_phase(Phase p) { phase = int(p); }
void set_cover_at_hand() { cover_at_hand = true; }
StopCause stop_cause() { return StopCause(int(cause)); }
bool stop_requested() { return search_stop_requested != 0; }
const std::atomic<bool> *stop_signalled() { return &signalled; }

void add_temporary(const std::string &path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < slots; i++)
    if (!used[i]) {
      memcpy(temporary[i], path.c_str(), path.size() + 1);
      used[i] = 1;
      return;
    }
}

void forget_temporary(const std::string &path) {
  for (int i = 0; i < slots; i++)
    if (used[i] && path == temporary[i]) used[i] = 0;
}

void add_search_process(pid_t pid) {
  for (int i = 0; i < search_slots; i++)
    if (search_pid[i] <= 0) {
      search_pid[i] = sig_atomic_t(pid);
      if (i >= searches_high) searches_high = i + 1;
      return;
    }
}

void forget_search_process(pid_t pid) {
  for (int i = 0; i < searches_high; i++)
    if (search_pid[i] == sig_atomic_t(pid)) search_pid[i] = 0;
}
