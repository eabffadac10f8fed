// Counts heap allocations, so a benchmark can show what its hot path allocates. Include it in
// exactly one file of a benchmark program: it replaces the global operator new.
#pragma once
#include <cstdlib>
#include <new>

// Per thread: a hot path is measured on its own thread, whatever workers do meanwhile.
inline thread_local long long g_allocations = 0;

// None inlined: GCC would otherwise see malloc meet delete, or new meet free, and call it a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too: a library that allocates with them (a GL driver, say) must meet the
// same free as the rest, or a sanitizer sees a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
