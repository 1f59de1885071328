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

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool all_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_space);
}

// The next word or quoted literal of a DOCTYPE's text, its quotes taken off; empty at the end.
std::string_view next_token(std::string_view& rest, bool& quoted) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    quoted = !rest.empty() && (rest.front() == '"' || rest.front() == '\'');
    std::size_t end = 0;
    if (quoted) {
        end = rest.find(rest.front(), 1);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view token = rest.substr(1, end - 1);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return token;
    }
    while (end < rest.size() && !is_space(rest[end])) ++end;
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// The root's name of a DOCTYPE: up to white space, a quote or markup, which no name holds
// (pugixml takes a DOCTYPE's text as it comes).
std::string_view next_name(std::string_view& rest) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    const std::size_t end = std::min(rest.find_first_of(" \t\r\n\"'<>[&"), rest.size());
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end);
    return name;
}

// pugixml keeps a DOCTYPE as the text between "<!DOCTYPE" and ">": the root's name, then
// SYSTEM and one literal or PUBLIC and two.
Doctype parse_doctype(std::string_view text) {
    Doctype doctype;
    bool quoted = false;
    doctype.root = next_name(text);
    const std::string_view kind = next_token(text, quoted);
    if (kind == "PUBLIC") {
        const std::string_view public_id = next_token(text, quoted);
        if (quoted) doctype.public_id = public_id;
    }
    if (kind == "PUBLIC" || kind == "SYSTEM") {
        const std::string_view system_id = next_token(text, quoted);
        if (quoted) doctype.system_id = system_id;
    }
    return doctype;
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
    pugi::xml_node doctype;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() != pugi::node_doctype) continue;
        if (has_declarations(node.value())) return {Problem::DeclarationsInDoctype, 0};
        doctype = node;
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
    if (doctype) {
        repaired.resize(3);
        Doctype parts = parse_doctype(doctype.value());
        parts.root = utf8(parts.root);
        if (parts.public_id) parts.public_id = utf8(*parts.public_id);
        if (parts.system_id) parts.system_id = utf8(*parts.system_id);
        sink.doctype(parts);
    }
    std::string text_inside;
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
        // pugixml keeps the text of an element as children of their own, which the sink gets
        // right after the element's start, as a streaming reader would give the first of them.
        for (const pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
            text_inside = child.value();
            if (all_space(text_inside)) continue;
            used = 0;
            sink.text(depth, utf8(text_inside));
        }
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
