#pragma once

#include <cstddef>

namespace brindle {

// How many times the test program has called operator new (arrays included) since it started,
// and how many bytes it asked for in all.
std::size_t allocations_so_far();
std::size_t bytes_allocated_so_far();

} // namespace brindle
