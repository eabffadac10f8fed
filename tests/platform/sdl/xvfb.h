// An X server of the test's own on a free display (Xvfb -displayfd), stopped with the test.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace carrom {

// Looks in three fixed folders only, so a test can find out beforehand whether there is a server
// to start.
inline bool HaveXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // pipe() leaves close-on-exec off, so the child inherits the write end under this same number.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> av;
    for (auto& a : args) av.push_back(a.data());
    // posix_spawnp finds the end of the argument list by this null; the pointers stay valid
    // because args outlives the call.
    av.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, av.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    // The child now holds the only write end, so if it dies early read() returns 0 and the loop
    // ends.
    close(fds[1]);
    // It writes the display number once it accepts connections; 15 s at most.
    pollfd p{fds[0], POLLIN, 0};
    std::string got;
    char buf[16];
    while (pid_ && poll(&p, 1, 15000) > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      if (got.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    // "99\n" becomes ":99"; without the newline display_ stays empty, which is how a failed start
    // shows.
    if (!got.empty() && got.back() == '\n') display_ = ":" + got.substr(0, got.size() - 1);
  }
  ~Xvfb() {
    // kill(0) would signal the test's own process group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace carrom
