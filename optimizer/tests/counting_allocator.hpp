#pragma once

#include <cstddef>

namespace brindle {

// How many times the test program has called operator new (arrays included) since it started.
std::size_t allocations_so_far();

} // namespace brindle
