// Runs a test body in a forked process, so that it may lower its file-size limit, give up
// root, or be killed without touching the test program.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace carrom::testing {

// The body's expectations are reported by the child; the parent fails when the child did.
inline void InChild(const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Failures the parent had before the fork are not the child's.
    auto failures = [] {
      const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
      int n = 0;
      for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
      return n;
    };
    const int before = failures();
    body();
    std::fflush(stdout);
    _exit(failures() > before ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (see above)";
}

}  // namespace carrom::testing
