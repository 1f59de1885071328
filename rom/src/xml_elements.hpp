#pragma once
// The one thing the DAT reader asks of an XML parser: the start of every element in document
// order, with its depth and attributes, as UTF-8 with XML's own entities and character
// references decoded. Each system has its parser behind this (xml_elements_posix.cpp,
// xml_elements_win32.cpp), and neither ever fetches a DTD or an external entity.

#include <cstddef>
#include <span>
#include <string_view>

namespace n64rom::xml {

struct Attribute {
    std::string_view name;
    std::string_view value;
};

class ElementSink {
public:
    // `depth` is 0 for the root element; the views last until the call returns.
    virtual void element(std::size_t depth, std::string_view name,
                         std::span<const Attribute> attributes) = 0;

protected:
    ~ElementSink() = default;
};

enum class Problem {
    None,
    NotWellFormed,
    // A DOCTYPE with declarations of its own, whose entities would have to be expanded.
    DeclarationsInDoctype,
    // The system's parser could not be loaded or set up.
    NoParser,
};

struct Outcome {
    Problem problem = Problem::None;
    std::size_t line = 0; // of a NotWellFormed document, where the parser stopped
};

// Reads the document in `text` (UTF-8 or UTF-16 by its byte-order mark or declaration) and
// hands `sink` each element; the calls made before a problem was found stand.
Outcome read_elements(std::string_view text, ElementSink& sink);

} // namespace n64rom::xml
