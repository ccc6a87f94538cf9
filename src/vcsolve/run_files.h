// The files a run writes, opened before anything is read so that a bad
// path costs no work, checked before the report and committed together
// after it, so that a failure leaves every old file as it was.
#pragma once

#include <string>

#include "vcsolve/files.h"
#include "vcsolve/options.h"

struct Outputs {
  OutputFile output, trace, kernel;

  // Each returns -1 to go on, else the exit status after a message.
  int open(const Options &o);
  int finish();
  int commit();
};

// The message, on standard error with names made printable; the exit
// status of a usage error.
int refuse(const std::string &message);
