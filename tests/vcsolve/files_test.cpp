// Output files on their own: what a failed write is reported as.
#include "vcsolve/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// A write that failed before the flush leaves nothing to flush: the
// reason given is its own or none, never an errno some later call left.
TEST(OutputFile, AnEarlierFailedWriteIsNotNamedByAStaleError) {
  OutputFile f;
  std::string why;
  ASSERT_TRUE(f.open("/dev/full", why)) << why;
  const std::string block(1 << 16, 'x');
  EXPECT_LT(fwrite(block.data(), 1, block.size(), f.stream()), block.size());
  errno = EACCES;
  EXPECT_FALSE(f.finish(why));
  EXPECT_TRUE(why == "write error" || why == strerror(ENOSPC)) << why;
}

}  // namespace
