// The I/O floor for brindle's benchmark: copies a file in 1 MiB blocks with fread and fwrite,
// the least that any program which reads a database and writes one back has to do.
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: block_copy INPUT OUTPUT\n", stderr);
        return 1;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = in == nullptr ? nullptr : std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror("block_copy");
        return 1;
    }
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    std::size_t got = 0;
    while ((got = std::fread(block.get(), 1, kBlock, in)) > 0) {
        if (std::fwrite(block.get(), 1, got, out) != got) return 1;
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
