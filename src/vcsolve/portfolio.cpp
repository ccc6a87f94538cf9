#include "vcsolve/portfolio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "graph/instance.h"
#include "vcsolve/clock.h"
#include "vcsolve/late_bound.h"
#include "vcsolve/options.h"
#include "vcsolve/small_exact.h"
#include "vcsolve/stop.h"

namespace {

// One member's run, in whichever process it is in.
SearchResult run_member(const Member &m, const PortfolioGoal &goal,
                        const SearchWatch &watch) {
  if (m.method == Member::Method::exact && goal.graph) {
    if (auto exact = solve_small_exactly(*goal.graph)) {
      exact->seed = m.seed;
      return *exact;
    }
  }
  return run_search(goal.target, goal.seconds, m.seed, watch);
}

enum MessageType : int32_t { progress_message = 1, record_message, result_message };

struct Message {
  int32_t type;
  int32_t size;
  int64_t step;
  int64_t steps;
  double cpu;
  double wall;
  double total_cpu;
  int32_t stop;
  int32_t initial;
  int32_t members;  // result only: this many vertex numbers follow
  int32_t exact;    // result only: 1 for an exact member's proven answer
  int32_t large;    // result only: 1 when the search for large covers ran
  int32_t unused;
};

void write_all(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);  // the parent is gone
    p += n;
    size -= size_t(n);
  }
}

[[noreturn]] void child_main(int fd, const Member &member,
                             const PortfolioGoal &goal) {
  double last = 0;
  SearchWatch watch;
  watch.on_poll = [&] {
    double now = seconds_since_start();
    if (now - last < 0.25) return;
    last = now;
    Message m{};
    m.type = progress_message;
    m.size = current_best_size();
    m.step = m.steps = current_step();
    m.cpu = current_cpu();
    write_all(fd, &m, sizeof m);
  };
  watch.on_record = [&] {
    Message m{};
    m.type = record_message;
    m.size = current_best_size();
    m.step = current_best_step();
    // The search's figures so far, as in a progress message: the shown
    // sum of steps is of each search's last.
    m.steps = current_step();
    m.cpu = current_best_cpu();
    write_all(fd, &m, sizeof m);
  };
  SearchResult r = run_member(member, goal, watch);
  std::vector<int32_t> members;
  for (int v = 1; v < int(r.in_cover.size()); v++)
    if (r.in_cover[v]) members.push_back(v);
  Message m{};
  m.type = result_message;
  m.size = r.size;
  m.step = r.step;
  m.steps = r.steps;
  m.cpu = r.cpu_time;
  m.wall = r.wall_time;
  m.total_cpu = r.total_cpu;
  m.stop = int32_t(r.stop);
  m.initial = r.initial_size;
  m.members = int32_t(members.size());
  m.exact = r.proven;
  m.large = r.large;
  write_all(fd, &m, sizeof m);
  write_all(fd, members.data(), members.size() * sizeof(int32_t));
  close(fd);
  _exit(0);
}

std::string describe_end(int status) {
  if (WIFSIGNALED(status))
    return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) +
           " (" + strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status))
    return "exited with status " + std::to_string(WEXITSTATUS(status)) +
           " before reporting";
  return "ended before reporting";
}

struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  bool stop_sent = false;
  SearchFigures last;  // what the search last sent
};

std::vector<SearchFigures> last_of(const std::vector<Child> &children) {
  std::vector<SearchFigures> each;
  for (const Child &c : children) each.push_back(c.last);
  return each;
}

int best_of(const std::vector<JobReport> &jobs) {
  int best = -1;
  for (int k = 0; k < int(jobs.size()); k++) {
    const JobReport &j = jobs[size_t(k)];
    if (!j.has_result) continue;
    if (best < 0) {
      best = k;
      continue;
    }
    const SearchResult &a = j.result, &b = jobs[size_t(best)].result;
    if (a.size < b.size || (a.size == b.size && a.cpu_time < b.cpu_time))
      best = k;
  }
  return best;
}

// The bound computed beside the searches, shown once it is in.
void take_late_bound(Progress &progress) {
  int64_t bound;
  std::string text;
  if (late_bound_news(bound, text)) progress.raise_lower_bound(bound, text);
}

JobsOutcome run_here(const Member &member, const PortfolioGoal &goal,
                     Progress &progress, const TraceRow &trace) {
  SearchWatch watch;
  watch.on_poll = [&] {
    take_late_bound(progress);
    progress.update(seconds_since_start(),
                    {current_best_size(), current_step(), current_cpu()});
  };
  watch.on_record = [&] {
    progress.first_cover(current_best_size());
    if (trace)
      trace(current_best_cpu(), current_best_step(), current_best_size(),
            member.seed);
  };
  JobsOutcome out;
  out.jobs.resize(1);
  JobReport &job = out.jobs[0];
  job.seed = member.seed;
  job.result = run_member(member, goal, watch);
  job.has_result = true;
  if (job.result.proven && trace)
    trace(job.result.cpu_time, 0, job.result.size, member.seed);
  job.status = job.result.interrupted() ? JobReport::Status::stopped
                                        : JobReport::Status::finished;
  out.interrupted = stop_cause() == StopCause::signal;
  out.best = 0;
  progress.end_round(
      {job.result.size, job.result.steps, job.result.total_cpu});
  return out;
}

}  // namespace

const SearchResult &answer_of(const JobsOutcome &jobs) {
  return jobs.answered ? jobs.answer : jobs.jobs[size_t(jobs.best)].result;
}

const char *status_name(JobReport::Status status) {
  switch (status) {
  case JobReport::Status::finished: return "finished";
  case JobReport::Status::stopped: return "stopped";
  case JobReport::Status::died: return "died";
  }
  return "?";
}

JobsOutcome run_portfolio(const std::vector<Member> &members,
                          const PortfolioGoal &goal, Progress &progress,
                          const TraceRow &trace,
                          const PortfolioHooks &hooks) {
  if (members.size() == 1) return run_here(members[0], goal, progress, trace);
  int count = int(members.size());
  int target = goal.target;
  JobsOutcome out;
  out.jobs.resize(size_t(count));
  std::vector<Child> children(static_cast<size_t>(count));
  pid_t parent = getpid();
  fflush(stdout);
  fflush(stderr);
  double started = monotonic_seconds();

  for (int i = 0; i < count; i++) {
    out.jobs[i].seed = members[size_t(i)].seed;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      out.jobs[i].status = JobReport::Status::died;
      out.jobs[i].death = std::string("not started: ") + strerror(errno);
      continue;
    }
    const sigset_t unheld = hold_signals_for_fork();
    pid_t pid = fork();
    if (pid == 0) {
      // A parent killed outright must not leave searches behind, also
      // stopped ones, which SIGTERM would not end: the death signal is
      // armed first, and a parent gone before it was is seen at once.
      // A search stopped before even that is in a process group of its
      // own (set here and by the parent, whichever comes first), which
      // the parent's death orphans: the kernel then sends it SIGHUP and
      // SIGCONT, and it goes on to the check and ends.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(5);
      catch_stop_signals_in_child();
      release_signals_after_fork(unheld);
      close(fds[0]);
      for (int k = 0; k < i; k++)
        if (children[k].fd >= 0) close(children[k].fd);
      try {
        child_main(fds[1], members[size_t(i)], goal);
      } catch (const std::bad_alloc &) {
        // The parent reports the exit status; the search's best is lost.
        const char text[] = "vcsolve: a search ran out of memory\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
        _exit(bad_input);
      }
    }
    close(fds[1]);
    if (pid < 0) {
      release_signals_after_fork(unheld);
      close(fds[0]);
      out.jobs[i].status = JobReport::Status::died;
      out.jobs[i].death = std::string("not started: ") + strerror(errno);
      continue;
    }
    setpgid(pid, pid);
    add_search_process(pid);
    release_signals_after_fork(unheld);
    children[i].pid = pid;
    children[i].fd = fds[0];
  }

  if (hooks.started) hooks.started();
  bool stopping = false;
  double stop_time = 0;
  auto stop_others = [&](int except) {
    if (!stopping) stop_time = monotonic_seconds();
    stopping = true;
    for (int k = 0; k < count; k++)
      if (k != except && children[k].fd >= 0 && !children[k].stop_sent) {
        kill(children[k].pid, SIGTERM);
        kill(children[k].pid, SIGCONT);  // a stopped child must wake to stop
        children[k].stop_sent = true;
      }
  };

  for (;;) {
    std::vector<pollfd> watched;
    std::vector<int> owner;
    for (int k = 0; k < count; k++)
      if (children[k].fd >= 0) {
        watched.push_back({children[k].fd, POLLIN, 0});
        owner.push_back(k);
      }
    if (watched.empty()) break;
    if (stop_requested() && !stopping) {
      out.interrupted = stop_cause() == StopCause::signal;
      stop_others(-1);
    }
    if (!stopping && hooks.done && hooks.done()) stop_others(-1);
    // The children never hear of a bound computed here after they were
    // forked: a cover at it ends them all.
    take_late_bound(progress);
    if (const int raised = search_target_raised; !stopping && raised > 0)
      for (const Child &c : children)
        if (c.last.best > 0 && c.last.best <= raised) {
          stop_others(-1);
          break;
        }
    // Searches that ignore a stop for this long are ended outright.
    if (stopping && monotonic_seconds() - stop_time > 10)
      for (int k : owner) kill(children[k].pid, SIGKILL);

    int ready = poll(watched.data(), watched.size(), 20);
    if (ready < 0 && errno != EINTR) break;
    for (size_t w = 0; ready > 0 && w < watched.size(); w++) {
      if (!watched[w].revents) continue;
      int k = owner[w];
      Child &c = children[k];
      JobReport &job = out.jobs[k];
      char chunk[65536];
      ssize_t got = read(c.fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        c.buffer.append(chunk, size_t(got));
        while (c.buffer.size() >= sizeof(Message)) {
          Message m;
          memcpy(&m, c.buffer.data(), sizeof m);
          size_t length = sizeof m;
          if (m.type == result_message)
            length += size_t(m.members) * sizeof(int32_t);
          if (c.buffer.size() < length) break;
          c.last = {m.size, m.steps,
                    m.type == result_message ? m.total_cpu : m.cpu};
          if (m.type == record_message) {
            progress.first_cover(m.size);
            if (trace) trace(m.cpu, m.step, m.size, job.seed);
            if (target > 0 && m.size <= target) stop_others(k);
          } else if (m.type == result_message) {
            SearchResult &r = job.result;
            r.seed = job.seed;
            r.method = m.exact ? "exact" : "search";
            r.proven = m.exact;
            r.large = m.large != 0;
            r.size = m.size;
            r.step = m.step;
            r.steps = m.steps;
            r.cpu_time = m.cpu;
            r.wall_time = m.wall;
            r.total_cpu = m.total_cpu;
            r.stop = StopReason(m.stop);
            r.initial_size = m.initial;
            r.in_cover.assign(size_t(v_num) + 1, 0);
            const char *p = c.buffer.data() + sizeof m;
            for (int32_t j = 0; j < m.members; j++) {
              int32_t v;
              memcpy(&v, p + size_t(j) * sizeof v, sizeof v);
              if (v >= 1 && v <= v_num) r.in_cover[v] = 1;
            }
            job.has_result = true;
            job.status = c.stop_sent && r.stop == StopReason::interrupted
                             ? JobReport::Status::stopped
                             : JobReport::Status::finished;
            // Stopped by this process, the search ended as its own
            // limits would have; what stopped the run is said once, by
            // the run.
            if (job.status == JobReport::Status::stopped && !out.interrupted)
              r.stop = StopReason::time;
            if (r.proven) {
              if (trace) trace(r.cpu_time, 0, r.size, job.seed);
              stop_others(k);
            }
          }
          c.buffer.erase(0, length);
        }
        continue;
      }
      // The end of the pipe: the child has exited or is about to.
      close(c.fd);
      c.fd = -1;
      forget_search_process(c.pid);
      int status = 0;
      while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
      }
      c.pid = -1;
      if (!job.has_result) {
        job.status = JobReport::Status::died;
        job.death = describe_end(status);
      }
    }

    progress.update(monotonic_seconds() - started, combined(last_of(children)));
  }
  progress.end_round(combined(last_of(children)));
  out.best = best_of(out.jobs);
  return out;
}
