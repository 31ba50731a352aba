#pragma once
// Counts heap allocations in a benchmark program: include it in exactly one .cpp of the program.
// AllocationCount() read before and after a loop gives the allocations the loop made.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kormo::bench {
inline std::atomic<std::size_t> g_allocations{0};
inline std::size_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace kormo::bench

// Kept out of line: inlined into callers, GCC 12 takes the pair for a mismatched malloc/delete.
__attribute__((noinline)) void* operator new(std::size_t n) {
  kormo::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
