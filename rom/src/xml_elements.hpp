#pragma once
// What the DAT reader asks of an XML parser: the DOCTYPE's names, and the start of every element
// in document order with its depth and attributes, then the text directly inside it, as UTF-8
// with XML's own entities and character references decoded. Each system has its parser behind
// this (xml_elements_posix.cpp, xml_elements_win32.cpp), and neither ever fetches a DTD or an
// external entity.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace n64rom::xml {

struct Attribute {
    std::string_view name;
    std::string_view value;
};

// A DOCTYPE without declarations of its own: the root's name and the external identifiers.
struct Doctype {
    std::string_view root;
    std::optional<std::string_view> public_id;
    std::optional<std::string_view> system_id;
};

class ElementSink {
public:
    // Called before any element when the document has a DOCTYPE; the views last until the call
    // returns, as in every call below.
    virtual void doctype(const Doctype& doctype) = 0;

    // `depth` is 0 for the root element.
    virtual void element(std::size_t depth, std::string_view name,
                         std::span<const Attribute> attributes) = 0;

    // Character data (CDATA sections included) directly inside the element of `depth` that
    // began last at that depth, after its start; text that is all white space is left out. An
    // element whose text is cut by child elements may get several calls, in document order.
    virtual void text(std::size_t depth, std::string_view text) = 0;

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
