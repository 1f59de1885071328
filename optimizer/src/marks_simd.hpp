#pragma once

#include "brindle/marks.hpp"

namespace brindle::detail {

// What the processor-specific part of the mark sweep offers; marks_x86.cpp or marks_other.cpp,
// whichever CMake picks for the target processor.
MarkPath portable_mark_path();
MarkPath widest_mark_path();
bool simd_mark_path_available(MarkPath path);
void mark_blocks_simd(MarkPath path, const char* bytes, std::size_t blocks, MarkWords into);

} // namespace brindle::detail
