// A real redis-server on a free loopback port (no persistence), fleet nodes in this process or
// as carrom-server processes, and clients on them. Every process is stopped by its id.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "server_harness.h"

namespace carrom {

// Runs real processes for tests and sees that they end. A port comes from the kernel, a child is
// started by fork and exec, and its end is awaited by polling its process id. RedisProcess builds
// on these: it settles its port at construction, so Kill followed by Start brings back an empty
// server at the same Url. Each query opens a connection of its own, so none goes stale across a
// restart.
inline uint16_t FreeTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 here, which asks the kernel for a free port; getsockname then reads back
  // its choice.
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// Starts a program; its output goes nowhere unless NET_LOG is set.
inline pid_t Spawn(const std::vector<std::string>& args) {
  bool quiet = !getenv("NET_LOG");
  pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and WaitExit reports 127.
    _exit(127);
  }
  return pid;
}

// Waits for `pid` to end, `seconds` at most; its exit status, -1 when it runs on, -2 when it
// was waited for already.
inline int WaitExit(pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Death by a signal is shown as 128 plus its number, so SIGKILL (9) gives 137, clear of -1 and
    // -2.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Escalates to SIGKILL after five seconds and sets the caller's id to -1, so a second call does
// nothing. The guard also matters because kill with 0 or a negative id addresses whole process
// groups.
inline void Stop(pid_t& pid, int sig = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, sig);
  if (WaitExit(pid, 5) == -1) {
    kill(pid, SIGKILL);
    WaitExit(pid, 5);
  }
  pid = -1;
}

class RedisProcess {
 public:
  explicit RedisProcess(uint16_t port = 0) : port_(port ? port : FreeTcpPort()) {}
  ~RedisProcess() { Stop(pid_); }
  bool Start() {
    pid_ = Spawn({"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                  "--appendonly", "no", "--protected-mode", "no", "--loglevel", "warning"});
    for (int i = 0; i < 200; ++i) {
      if (Ping()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Kill() { Stop(pid_); }
  bool Ping() const {
    redisReply* r = Command("PING");
    bool ok = r && r->type == REDIS_REPLY_STATUS;
    if (r) freeReplyObject(r);
    return ok;
  }
  bool Exists(const std::string& key) const {
    // %b takes a pointer and a size_t length, so a key holding spaces or a newline stays one
    // argument.
    redisReply* r = Command("EXISTS %b", key.data(), key.size());
    bool yes = r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
    if (r) freeReplyObject(r);
    return yes;
  }
  uint16_t Port() const { return port_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  template <class... A>
  redisReply* Command(const char* format, A... args) const {
    timeval tv{0, 200000};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, tv);
    if (!c || c->err) {
      if (c) redisFree(c);
      return nullptr;
    }
    redisSetTimeout(c, tv);
    auto* r = static_cast<redisReply*>(redisCommand(c, format, args...));
    // The reply outlives its connection; the caller frees it.
    redisFree(c);
    return r;
  }
  uint16_t port_;
  pid_t pid_ = -1;
};

// carrom-server, built beside this test program.
inline std::string ServerBinary() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = std::string(self, size_t(std::max<ssize_t>(n, 0)));
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../src/app/carrom-server";
}

}  // namespace carrom
