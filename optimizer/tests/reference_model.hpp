#pragma once

#include <string>
#include <string_view>

namespace brindle::reference {

// A deliberately plain model of the whole optimizer: one character at a time, every key
// searched for in turn, std::string everywhere. The tests compare the real one against it.
struct Result {
    std::string output;
    std::string console;
};

struct ModelOptions {
    // Lines without a known key are kept, and every entry a header opened is written.
    bool keep_unknown = false;
};

Result optimize(std::string_view input, ModelOptions options = {});

} // namespace brindle::reference
