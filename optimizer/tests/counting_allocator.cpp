// Replaces the global allocation functions of the test program with ones that count calls. It
// is a file of its own so that no new-expression sees them inline, where a compiler could
// take malloc and free behind them for a mismatch.
#include "counting_allocator.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> bytes{0};
} // namespace

std::size_t brindle::allocations_so_far() {
    return allocations.load();
}

std::size_t brindle::bytes_allocated_so_far() {
    return bytes.load();
}

void* operator new(std::size_t size) {
    ++allocations;
    bytes += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
