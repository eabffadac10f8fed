// A loopback UDP relay between one game and the room server, whose link the test can cut:
// the game's packets, and the server's answers, then go nowhere, as on a network that drops.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace carrom::testing {

// A single background thread does all the forwarding. The test's thread shares only the two atomic
// flags with it while it runs, so the map of sockets needs no lock.
class UdpRelay {
 public:
  explicit UdpRelay(uint16_t serverPort) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(serverPort);
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front_ = Bound(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(front_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    // Started last, since Run reads server_ and front_ straight away.
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpRelay() {
    stop_ = true;
    // Joined before any socket is closed, because the loop still polls them and walks back_ until
    // it sees stop_.
    thread_.join();
    close(front_);
    for (auto& [key, s] : back_) close(s.fd);
  }
  void Cut(bool cut) { cut_ = cut; }

  uint16_t port = 0;

 private:
  struct Back {
    int fd;
    sockaddr_in game;
  };
  // Takes the port in host order; 0 lets the system pick a free one, which the constructor reads
  // back with getsockname.
  static int Bound(uint16_t p) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  }
  void Run() {
    // Larger than any UDP payload, so no datagram is truncated.
    char buf[65536];
    while (!stop_) {
      std::vector<pollfd> fds{{front_, POLLIN, 0}};
      for (auto& [key, b] : back_) fds.push_back({b.fd, POLLIN, 0});
      // The 5 ms timeout lets an idle loop notice stop_ and pick up the next round.
      if (poll(fds.data(), fds.size(), 5) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t len = recvfrom(front_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
        // One socket towards the server per game socket, as a router's mapping would be.
        const uint64_t key = (uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
        auto it = back_.find(key);
        if (it == back_.end()) it = back_.emplace(key, Back{Bound(0), from}).first;
        // While cut, packets are still read and then discarded, so none queue up to arrive late
        // once the link is restored.
        if (len > 0 && !cut_) sendto(it->second.fd, buf, size_t(len), 0, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
      }
      size_t i = 1;
      for (auto& [key, b] : back_) {
        if (i < fds.size() && (fds[i].revents & POLLIN)) {
          const ssize_t len = recv(b.fd, buf, sizeof buf, 0);
          // Sent from front_, so the game sees the answer come from the port it wrote to.
          if (len > 0 && !cut_) sendto(front_, buf, size_t(len), 0, reinterpret_cast<const sockaddr*>(&b.game), sizeof b.game);
        }
        ++i;
      }
    }
  }

  sockaddr_in server_{};
  int front_ = -1;
  std::map<uint64_t, Back> back_;
  std::atomic<bool> cut_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace carrom::testing
