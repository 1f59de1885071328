#pragma once
// What the brindle harnesses share: the result of one run, the failure that stops the fuzzer,
// and the output that CR LF line ends must give.

#include "brindle/optimizer.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brindle_fuzz {

struct Run {
    brindle::Status status;
    std::string output;
    std::string console;
};

// Stops the fuzzer with `what`, so that the input is kept as a crash.
inline void require(bool holds, const char* harness, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s: %s\n", harness, what);
    std::abort();
}

// `text` with CR LF for every LF.
inline std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace brindle_fuzz
