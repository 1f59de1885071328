#include "marks_simd.hpp"

namespace brindle::detail {

// Processors other than x86-64 mark byte by byte, which is also their portable path.
MarkPath portable_mark_path() {
    return MarkPath::Scalar;
}
MarkPath widest_mark_path() {
    return MarkPath::Scalar;
}
bool simd_mark_path_available(MarkPath) {
    return false;
}
void mark_blocks_simd(MarkPath, const char*, std::size_t, MarkWords) {}

} // namespace brindle::detail
