// Stand-ins started by the tests on 127.0.0.1 (plain http, allowed by the test-only
// "allow_loopback_http" setting): an identity provider that signs ID tokens with an RSA key
// made here, a backend authentication service and a payout endpoint.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "services/id_token.h"
#include "services/service_requests.h"

namespace carrom::testing {

// Everything the saved game holds on disk: its file and the write-ahead log beside it.
inline std::string SavedGameBytes(const std::filesystem::path& file) {
  std::string all;
  // Reading through stream buffer iterators in binary mode keeps each byte as it is on disk, white
  // space included. A file that does not exist fails to open and adds nothing, so a missing log or
  // journal is no error.
  for (const std::string suffix : {"", "-wal", "-journal"}) {
    std::ifstream in(file.string() + suffix, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// The target keeps its query, so handlers can parse it; path() cuts at the first question mark.
// "/auth?state=x" gives "/auth", and a target without a query comes back whole.
struct FakeRequest {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string path() const { return target.substr(0, target.find('?')); }
};

// Handlers fill this by position, as in {302, "", url}, so the order of the fields matters to
// them.
struct FakeReply {
  int status = 200;
  std::string body;
  std::string location;  // a redirect when set
};

// Serves one request per connection on 127.0.0.1 with a handler; stops with the test.
class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;
  // The socket is already listening when the constructor returns, so a client may connect at once:
  // the kernel queues it until the thread accepts. The thread starts last because it uses the
  // socket.
  explicit FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero here, which lets the kernel pick a free one; getsockname then
    // reads back which it was. Servers in one process therefore never compete for a fixed port.
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listen_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the thread polls the socket until it has been joined, so closing first
  // would pull the descriptor from under it.
  ~FakeHttpServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Returns a copy made under the lock, so a test can walk it while the server thread appends.
  std::vector<FakeRequest> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int Count(const std::string& path) {
    int n = 0;
    for (const FakeRequest& r : Requests()) n += r.path() == path;
    return n;
  }

 private:
  // Connections are handled one after another on this thread. The loop also ends 30 seconds after
  // the start, and a server older than that answers nobody.
  void Serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{listen_, POLLIN, 0};
      // The 10 ms limit is what lets an idle loop notice stop_ soon.
      if (poll(&p, 1, 10) <= 0) continue;
      int c = accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      FakeRequest req;
      if (Read(c, req)) {
        {
          // The request is recorded before the handler runs, so a client that has its reply can
          // count on finding it in Requests(). The lock is released before the handler is called.
          // A request that could not be read is neither recorded nor answered.
          std::lock_guard lock(mutex_);
          requests_.push_back(req);
        }
        FakeReply rep = handler_(req);
        std::string out = "HTTP/1.1 " + std::to_string(rep.status) + " X\r\nContent-Length: " + std::to_string(rep.body.size()) +
                          "\r\nConnection: close\r\n";
        if (!rep.location.empty()) out += "Location: " + rep.location + "\r\n";
        out += "\r\n" + rep.body;
        // With MSG_NOSIGNAL a client that has hung up causes a failed send, not a SIGPIPE that
        // would end the test process.
        send(c, out.data(), out.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  // Collects bytes until the head and the announced body are both in, however the network splits
  // them. Returns false when the peer closes, fails, or stays silent for 3 seconds between two
  // chunks.
  static bool Read(int c, FakeRequest& req) {
    std::string raw;
    char buf[4096];
    size_t headerEnd = std::string::npos, need = 0;
    for (;;) {
      // Runs once, on the pass that first finds the blank line; later passes only compare sizes.
      if (headerEnd == std::string::npos && (headerEnd = raw.find("\r\n\r\n")) != std::string::npos) {
        std::string head = raw.substr(0, headerEnd);
        size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        req.method = head.substr(0, sp1);
        req.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t at = head.find("\r\n");
        // Here `at` is the line break before a header, so its text starts at at + 2. The last
        // header has no break after it, because head was cut at the blank line, and runs to the
        // end.
        while (at != std::string::npos && at < head.size()) {
          size_t next = head.find("\r\n", at + 2);
          std::string line = head.substr(at + 2, (next == std::string::npos ? head.size() : next) - at - 2);
          size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            req.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
          }
          at = next;
        }
        need = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
      }
      // The 4 is the length of the blank line's "\r\n\r\n". With a head of 60 bytes and a
      // content-length of 10, the request is complete at 74 bytes.
      if (headerEnd != std::string::npos && raw.size() >= headerEnd + 4 + need) {
        req.body = raw.substr(headerEnd + 4, need);
        return true;
      }
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return false;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      raw.append(buf, static_cast<size_t>(n));
    }
  }

  Handler handler_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<FakeRequest> requests_;
  std::thread thread_;
};

// An RSA key made for the test, with its public half as a JWK set.
class TestSigningKey {
 public:
  explicit TestSigningKey(std::string kid = "test-key") : kid_(std::move(kid)) { key_ = EVP_RSA_gen(2048); }
  ~TestSigningKey() { EVP_PKEY_free(key_); }
  // The key is freed in the destructor, so a copy would free it twice.
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  std::string Jwks() const {
    return nlohmann::json{{"keys", {{{"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", kid_}, {"n", Param(OSSL_PKEY_PARAM_RSA_N)},
                                    {"e", Param(OSSL_PKEY_PARAM_RSA_E)}}}}}
        .dump();
  }
  // A signed token; `kid` may name another key than this one.
  std::string Sign(const nlohmann::json& claims, const std::string& kid = {}) const {
    // Naming another kid changes only the header; the signature is still made with this key.
    const std::string head = Base64UrlEncode(nlohmann::json{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid.empty() ? kid_ : kid}}.dump());
    const std::string body = Base64UrlEncode(claims.dump());
    const std::string input = head + "." + body;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    size_t len = 0;
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key_);
    // The first call, without a buffer, only asks for the largest signature size. The second signs
    // and sets len to the real size, to which the string is then cut.
    EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string sig(len, '\0');
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    EVP_MD_CTX_free(md);
    sig.resize(len);
    return input + "." + Base64UrlEncode(sig);
  }

 private:
  std::string Param(const char* name) const {
    // Starting from null makes OpenSSL allocate the number, which is then ours to free. BN_bn2bin
    // writes it big-endian without leading zeros, the form a JWK needs: an exponent of 65537
    // becomes the bytes 01 00 01, then "AQAB".
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key_, name, &bn);
    std::string bytes(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return Base64UrlEncode(bytes);
  }
  std::string kid_;
  EVP_PKEY* key_ = nullptr;
};

}  // namespace carrom::testing
