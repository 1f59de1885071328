#pragma once

#include <string>
#include <string_view>

namespace brindle::reference {

// A deliberately plain model of the whole optimizer: one character at a time, every key
// searched for in turn, std::string everywhere. The tests compare the real one against it.
struct Result {
    std::string output;
    std::string console;
    // What a run with warnings prints of the input named "in": the warnings, then the summary.
    std::string warnings;
};

struct ModelOptions {
    // Lines without a known key are kept, and every entry a header opened is written; so are
    // a last line without a line end and a line of any length.
    bool keep_unknown = false;
};

Result optimize(std::string_view input, ModelOptions options = {});

} // namespace brindle::reference
