#pragma once
// One run of romfix: every image of the command line, checked, then written safely or refused,
// with one line per image on standard output or standard error.

#include "n64rom/byte_order.hpp"

#include <cstdio>
#include <optional>
#include <span>

namespace romfix {

struct Options {
    std::optional<n64rom::ByteOrder> to; // the image's own order when not given
    bool fix_checksum = false;
    bool rename = false;
    const char* dat = nullptr;
    const char* rdb = nullptr;
    const char* output_dir = nullptr;
    bool zip = false; // each new image as a TorrentZip of it alone
    bool in_place = false;
    bool force = false;
    bool dry_run = false;
    const char* cache = nullptr; // --cache FILE, for the user's image cache
    bool no_cache = false;       // --no-cache: neither read nor write one
};

// Reads the DAT and the database first, lists every folder among `images`, decides in operand
// order what each image becomes and where, then writes the new images on every processor and
// reports each in operand order. Gives the exit status: 0 when every image was written or
// left alone, 1 otherwise.
int run(const Options& options, std::span<char* const> images, std::FILE* out, std::FILE* err);

} // namespace romfix
