#!/usr/bin/env python3
"""Prints what Python's XML parser reads of a DAT, one fact a line, in the same form as the
image library's lister (rom/tests/dat_games.cpp), so that a DAT that hdrpeek wrote is held
against the games expected by a reader that is not the project's own.

    dat_games.py DAT
"""
import sys
import xml.dom.minidom


def text_of(element):
    return "".join(node.data for node in element.childNodes
                   if node.nodeType in (node.TEXT_NODE, node.CDATA_SECTION_NODE))


def first_child(parent, name):
    for node in parent.childNodes:
        if node.nodeType == node.ELEMENT_NODE and node.tagName == name:
            return node
    return None


def children(parent, name=None):
    return [node for node in parent.childNodes
            if node.nodeType == node.ELEMENT_NODE and (name is None or node.tagName == name)]


def main():
    # The parser reads no external DTD, so the DOCTYPE's identifiers are only looked at.
    document = xml.dom.minidom.parse(sys.argv[1])
    lines = []
    if document.doctype is not None:
        lines.append("doctype: " + document.doctype.name)
        if document.doctype.publicId is not None:
            lines.append("doctype public: " + document.doctype.publicId)
        if document.doctype.systemId is not None:
            lines.append("doctype system: " + document.doctype.systemId)
    root = document.documentElement
    header = first_child(root, "header")
    for name in ("name", "description", "version", "author"):
        element = first_child(header, name) if header is not None else None
        if element is not None:
            lines.append("header %s: %s" % (name, text_of(element)))
    for game in children(root, "game"):
        lines.append("game: " + game.getAttribute("name"))
        description = first_child(game, "description")
        if description is not None:
            lines.append(" description: " + text_of(description))
        for rom in children(game, "rom"):
            attributes = rom.attributes
            lines.append(" rom:" + "".join(" %s=%s" % (attributes.item(i).name,
                                                      attributes.item(i).value)
                                           for i in range(attributes.length)))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
