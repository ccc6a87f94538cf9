// How much memory this process may still take, from the limits that can
// stop it: the machine's memory, what is available now, the address-space
// and data limits (ulimit -v, -d) and the control group's memory limit.
// Readers check what a file announces against it before sizing anything
// from the announcement.
#pragma once

#include <string>

struct MemoryLimit {
  double bytes;      // the smallest of the limits, minus what is in use
  const char *what;  // that limit, for a message: "of memory available now"
};

MemoryLimit memory_limit();

// Empty when `need` bytes fit under memory_limit(); else "the graph needs
// 9000 MB, more than the 4096 MB address-space limit of this process
// (ulimit -v)" with `subject` in place of "the graph".
std::string memory_shortfall(double need, const std::string &subject);
