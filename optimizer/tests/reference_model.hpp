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

Result optimize(std::string_view input);

} // namespace brindle::reference
