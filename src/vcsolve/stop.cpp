#include "vcsolve/stop.h"

#include <limits.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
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
  if (now == Phase::writing && (sig == SIGALRM || first)) return;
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

void install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGALRM}) sigaction(sig, &action, nullptr);
}

}  // namespace

void start_stop_handling(double wall_seconds) {
  install(on_stop);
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
  install(on_stop_in_child);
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
