// Why a search, or a whole run, ended, as the front ends built on the
// engine (vcsolve, the library) report it.
#pragma once

enum class StopReason { optimal, target, time, interrupted };

// "optimal", "target", "time" or "interrupted". A value outside the four
// (a number from another process, cast) is "unknown", a word that reads
// as what it is in a JSON report or a Python string, where "?" would not.
inline const char *stop_reason_name(StopReason reason) {
  switch (reason) {
    case StopReason::optimal: return "optimal";
    case StopReason::target: return "target";
    case StopReason::time: return "time";
    case StopReason::interrupted: return "interrupted";
  }
  return "unknown";
}
