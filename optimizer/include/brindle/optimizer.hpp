#pragma once

#include "brindle/io.hpp"
#include "brindle/options.hpp"

#include <string_view>

namespace brindle {

inline constexpr std::string_view kBanner = "== Brindlewort Ver 0.03 by Vexmoor ==\n\n";

// Reads the whole database from `input`, writes the normalised copy to `output` and the
// progress lines to `console`. The output is flushed but not closed. An exception thrown by
// the source or a sink reaches the caller once every thread of the run has ended.
Status optimize(Source& input, Sink& output, Sink& console, const Options& options = {});

} // namespace brindle
