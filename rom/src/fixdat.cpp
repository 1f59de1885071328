#include "n64rom/fixdat.hpp"

#include <optional>
#include <string_view>

namespace n64rom {

namespace {

// The markup characters always; in an attribute the white space that a reader would make a
// space, and anywhere a CR, which a reader would take as a line end.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
}

// A literal of the DOCTYPE takes no reference, so one that holds a double quote goes in single
// quotes (a literal cannot hold both).
void append_literal(std::string& out, std::string_view text) {
    const char quote = text.find('"') == std::string_view::npos ? '"' : '\'';
    out.append(" ").append(1, quote).append(text).append(1, quote);
}

void append_element(std::string& out, std::string_view indent, std::string_view name,
                    std::string_view text) {
    out.append(indent).append("<").append(name).append(">");
    append_escaped(out, text, false);
    out.append("</").append(name).append(">\n");
}

void append_optional(std::string& out, std::string_view indent, std::string_view name,
                     const std::optional<std::string>& text) {
    if (text) append_element(out, indent, name, *text);
}

} // namespace

void append_fixdat(std::string& out, const DumpDat& dat, std::span<const DatGame* const> games) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A DOCTYPE without a root's name would not parse again.
    if (const auto& doctype = dat.doctype(); doctype && !doctype->root.empty()) {
        out.append("<!DOCTYPE ").append(doctype->root);
        if (doctype->public_id) {
            out += " PUBLIC";
            append_literal(out, *doctype->public_id);
            append_literal(out, doctype->system_id.value_or(""));
        } else if (doctype->system_id) {
            out += " SYSTEM";
            append_literal(out, *doctype->system_id);
        }
        out += ">\n";
    }
    out += "<datafile>\n";
    const DatHeader& header = dat.header();
    out += "\t<header>\n";
    if (header.name) append_element(out, "\t\t", "name", *header.name + " (fixdat)");
    append_optional(out, "\t\t", "description", header.description);
    append_optional(out, "\t\t", "version", header.version);
    append_optional(out, "\t\t", "author", header.author);
    out += "\t</header>\n";
    for (const DatGame* game : games) {
        out += "\t<game name=\"";
        append_escaped(out, game->name, true);
        out += "\">\n";
        append_optional(out, "\t\t", "description", game->description);
        for (const DatRomElement& rom : game->roms) {
            out += "\t\t<rom";
            for (const DatAttribute& attribute : rom.attributes) {
                out.append(" ").append(attribute.name).append("=\"");
                append_escaped(out, attribute.value, true);
                out += "\"";
            }
            out += "/>\n";
        }
        out += "\t</game>\n";
    }
    out += "</datafile>\n";
}

} // namespace n64rom
