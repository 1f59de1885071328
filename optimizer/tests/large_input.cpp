// Writes a large database made at test time, a line of LENGTH characters and then the FILEs
// over and over up to SIZE bytes, to DIR/in.rdb, and what brindle makes of it on one thread to
// DIR/expected.rdb and DIR/expected.stdout; KEEP 1 keeps unknown lines, as -k does.
//   brindle_large_input LENGTH KEEP SIZE DIR FILE...
#include "brindle/file_io.hpp"
#include "brindle/optimizer.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("usage: brindle_large_input LENGTH KEEP SIZE DIR FILE...\n", stderr);
        return 2;
    }
    const auto length = std::strtoul(argv[1], nullptr, 10);
    const bool keep = std::string_view(argv[2]) == "1";
    const auto size = std::strtoul(argv[3], nullptr, 10);
    const std::string dir = argv[4];
    std::string body;
    for (int k = 5; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        body.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (body.empty()) return 2;
    std::string input(length, 'p');
    input += '\n';
    while (input.size() < size) input += body;

    brindle::MemorySource source(input);
    brindle::StringSink output;
    brindle::StringSink console;
    const brindle::Options options{
        .line_end = brindle::kNativeLineEnd, .threads = 1, .keep_unknown = keep};
    if (brindle::optimize(source, output, console, options) != brindle::Status::Ok) return 1;
    const bool written =
        write_file(dir + "/in.rdb", input) && write_file(dir + "/expected.rdb", output.text) &&
        write_file(dir + "/expected.stdout", std::string(brindle::kBanner) + console.text);
    return written ? 0 : 1;
}
