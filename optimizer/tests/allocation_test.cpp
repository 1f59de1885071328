// A run allocates what it needs at its start (and each helper thread at its own) and, for kept
// lines and warnings, as much as its largest entry; never per line or per entry. A small input
// costs little more than its own size.
#include "brindle/optimizer.hpp"

#include "counting_allocator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brindle {
namespace {

class NullSink final : public Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

struct Allocated {
    std::size_t calls;
    std::size_t bytes;
};

Allocated allocated_by_a_run(std::string_view database, bool keep_unknown, unsigned threads,
                             bool warn) {
    MemorySource source(database);
    NullSink output;
    NullSink console;
    NullSink warnings;
    const std::size_t calls = allocations_so_far();
    const std::size_t bytes = bytes_allocated_so_far();
    EXPECT_EQ(optimize(source, output, console,
                       {.threads = threads,
                        .keep_unknown = keep_unknown,
                        .warnings = warn ? &warnings : nullptr}),
              Status::Ok);
    return {allocations_so_far() - calls, bytes_allocated_so_far() - bytes};
}

std::size_t allocations_of_a_run(std::string_view database, bool keep_unknown, unsigned threads,
                                 bool warn) {
    return allocated_by_a_run(database, keep_unknown, threads, warn).calls;
}

std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Every kind of line a small database holds, and warnings of each kind.
constexpr std::string_view kSmallBlock =
    "[0A1B2C3D-4E5F6071-C:45]\nGood Name=Mosshollow Rally (U)\n"
    "Internal Name=MOSSHOLLOW\n32bit=Yes\nCheat0=8000 0001\n"
    "Delay SI=1\nCheat note\n\n[Pending]\nx=1\n// comment\n";

TEST(Allocation, ASmallInputCostsLittleMoreThanItsSize) {
    // What a run sets up beyond its input at most: a few small buffers and their growth, not
    // the quarter megabyte of a piece.
    constexpr std::size_t kOverhead = std::size_t{64} << 10;
    for (const int blocks : {0, 1, 20}) {
        const std::string database = repeated(kSmallBlock, blocks);
        for (const bool keep : {false, true}) {
            for (const unsigned threads : {1U, 4U, Options::kAutomatic}) {
                for (const bool warn : {false, true}) {
                    SCOPED_TRACE(std::to_string(database.size()) + " bytes, " +
                                 (keep ? "keeping unknown lines" : "classic") + ", threads " +
                                 std::to_string(threads) + (warn ? ", warnings" : ""));
                    const Allocated a = allocated_by_a_run(database, keep, threads, warn);
                    EXPECT_LE(a.bytes, database.size() + kOverhead);
                }
            }
        }
    }
}

TEST(Allocation, ManyEntriesCostNoMoreThanTheLargestOne) {
    // The large entry first: its kept lines are more than the arena holds at the start.
    const std::string large =
        "[Large]\nGood Name=L\n" + repeated(std::string(100, 'u') + "=1\n", 100) + "\n";
    const std::string small = "[0A1B2C3D-4E5F6071-C:45]\nGood Name=Mosshollow Rally (U)\n"
                              "Internal Name=MOSSHOLLOW\n32bit=Yes\nCheat0=8000 0001\n"
                              "ViRefresh=1500\nCheat note\n\n[Pending]\nx=1\n// comment\n";
    // Long enough for the buffers to reach their largest and for the helper threads to start,
    // which set up their own buffers once each.
    const std::string many = large + repeated(small, 3000);
    const std::string twice = large + repeated(small, 6000);
    for (const bool keep : {false, true}) {
        for (const unsigned threads : {1U, 3U}) {
            for (const bool warn : {false, true}) {
                SCOPED_TRACE(std::string(keep ? "keeping unknown lines" : "classic") +
                             ", threads " + std::to_string(threads) + (warn ? ", warnings" : ""));
                EXPECT_EQ(allocations_of_a_run(many, keep, threads, warn),
                          allocations_of_a_run(twice, keep, threads, warn));
            }
        }
    }
}

} // namespace
} // namespace brindle
