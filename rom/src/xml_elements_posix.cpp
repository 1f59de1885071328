#include "xml_elements.hpp"

#include "n64rom/utf8.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace n64rom::xml {

namespace {

// True when a DOCTYPE's text holds a "[" outside its quoted identifiers: the start of
// declarations of its own.
bool has_declarations(std::string_view doctype) {
    char quote = 0;
    for (const char c : doctype) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            return true;
        }
    }
    return false;
}

// pugixml accepts a document with several root elements or with text beside the root, which
// XML does not.
bool one_root(const pugi::xml_document& document) {
    std::size_t elements = 0;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) ++elements;
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return false;
    }
    return elements == 1;
}

// The first element among `node` and its next siblings.
pugi::xml_node element_from(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

} // namespace

Outcome read_elements(std::string_view text, ElementSink& sink) {
    pugi::xml_document document;
    // The defaults decode the five entities and character references and leave every other
    // reference as it stands; the DOCTYPE is kept as a node only to be looked at, and a
    // fragment's parse keeps the text beside the root that one_root refuses.
    const pugi::xml_parse_result parsed = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment,
        pugi::encoding_auto);
    if (!parsed || !one_root(document)) {
        const std::size_t end =
            parsed ? text.size() : std::min(static_cast<std::size_t>(parsed.offset), text.size());
        return {Problem::NotWellFormed,
                1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + end, '\n'))};
    }
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype && has_declarations(node.value())) {
            return {Problem::DeclarationsInDoctype, 0};
        }
    }

    std::vector<Attribute> attributes;
    // The texts that were no UTF-8, repaired, while the sink looks at them; sized before any is
    // taken, since growing would move the strings that views point into.
    std::vector<std::string> repaired;
    std::size_t used = 0;
    const auto utf8 = [&](std::string_view text) -> std::string_view {
        if (valid_utf8(text)) return text;
        repair_utf8(text, repaired[used]);
        return repaired[used++];
    };
    std::size_t depth = 0;
    pugi::xml_node node = document.document_element();
    // Depth first in document order, without recursion, so that deep nesting cannot exhaust
    // the stack.
    while (node) {
        attributes.clear();
        used = 0;
        const auto count =
            static_cast<std::size_t>(std::distance(node.attributes_begin(), node.attributes_end()));
        if (repaired.size() < 2 * count + 1) repaired.resize(2 * count + 1);
        for (const pugi::xml_attribute attribute : node.attributes()) {
            attributes.push_back({utf8(attribute.name()), utf8(attribute.value())});
        }
        sink.element(depth, utf8(node.name()), attributes);
        if (const pugi::xml_node child = element_from(node.first_child())) {
            node = child;
            ++depth;
            continue;
        }
        for (;;) {
            if (depth == 0) {
                node = pugi::xml_node();
                break;
            }
            if (const pugi::xml_node sibling = element_from(node.next_sibling())) {
                node = sibling;
                break;
            }
            node = node.parent();
            --depth;
        }
    }
    return {};
}

} // namespace n64rom::xml
