// Output files on their own: what a failed write is reported as.
#include "vcsolve/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// A file open here whose name is gone (deleted, or never had one) is still
// written through its /proc link, in place: no temporary can replace it.
TEST(OutputFile, ALinkToAFileWithNoNameIsWrittenInPlace) {
  char name[] = "/tmp/vcsolve-files-test-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(name), 0);
  {
    OutputFile f;
    std::string why;
    ASSERT_TRUE(f.open("/dev/fd/" + std::to_string(fd), why)) << why;
    fputs("s vc 1 0\n", f.stream());
    EXPECT_TRUE(f.finish(why)) << why;
    EXPECT_TRUE(f.commit(why)) << why;
  }
  char back[16] = {};
  EXPECT_EQ(pread(fd, back, sizeof back - 1, 0), 9);
  EXPECT_STREQ(back, "s vc 1 0\n");
  close(fd);
}

}  // namespace
