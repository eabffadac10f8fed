// emscripten's libc has getentropy (the browser's crypto.getRandomValues) but not getrandom(2).
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void* buf, size_t n, unsigned /*flags*/) {
  auto* out = static_cast<unsigned char*>(buf);
  for (size_t got = 0; got < n;) {
    const size_t chunk = n - got < 256 ? n - got : 256;  // getentropy's limit per call
    if (getentropy(out + got, chunk) != 0) return got ? static_cast<ssize_t>(got) : -1;
    got += chunk;
  }
  return static_cast<ssize_t>(n);
}
