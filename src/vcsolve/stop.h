// Stopping a run: SIGINT, SIGTERM (SIGHUP, SIGUSR1, SIGUSR2 and SIGXCPU
// alike) and the --wall-limit timer. While a search runs they end it at
// its next poll, which comes by elapsed time, and its best cover is
// reported. Before there is any cover (reading, reducing without a cover
// at hand) they end the program at once: the temporary output files are
// removed and the exit status says that no cover was found yet. While the
// answer is checked and written, a stop signal that follows another ends
// the program the same way; a first one lets the answer finish. SIGPIPE
// is ignored: a write to a closed pipe is a failed write.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <string>

enum class Phase { reading, reducing, searching, writing };
enum class StopCause { none, signal, wall_limit };

// Installs the handlers; with wall_seconds >= 0 also arms the wall-clock
// timer, which counts from the start of the process.
void start_stop_handling(double wall_seconds);
void set_phase(Phase phase);
// A verified cover is at hand from now on: a stop while reducing no longer
// ends the program but waits, as one while searching does, for the run to
// report its best. Safe to call from any thread.
void set_cover_at_hand();
StopCause stop_cause();
bool stop_requested();
// Turns true with the first stop signal or the wall-clock limit (not with
// the search's own --time): for work on any thread that is to end then.
const std::atomic<bool> *stop_signalled();

// Paths the handler removes when it ends the program; at most a few.
void add_temporary(const std::string &path);
void forget_temporary(const std::string &path);

// The searches forked beside this process, each in a process group of
// its own: a terminal's stop (Ctrl-Z) stops them too, and they are
// continued with this process.
void add_search_process(pid_t pid);
void forget_search_process(pid_t pid);

// For a forked search: the handlers only set the stop flag, and the
// terminal's stops are the standard ones.
void catch_stop_signals_in_child();

// The stop and job-control signals held from just before a fork until the
// parent knows the search (add_search_process) and the search has its own
// handlers: a Ctrl-Z in between would otherwise stop a search no one
// continues, and a search would run this process's handlers.
sigset_t hold_signals_for_fork();
void release_signals_after_fork(const sigset_t &before);
