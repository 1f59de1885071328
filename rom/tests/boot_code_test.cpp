/*
 * Checks how a ROM's boot code is summed, hashed and matched to a chip. A ConsoleImage holds the
 * bytes in the console's order, fixture::stored writes them in a file's order and may cut them
 * short, and the library's answer has to be the same for each order. The plain_ functions are a
 * second PIF checksum: known answers check it first, then random boot codes compare the library
 * with it. The identification tests also use it to enter rows that match a test's own boot code,
 * since the chips' real checksums cannot be reached.
 */
#include "n64rom/boot_code.hpp"
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

using fixture::ConsoleImage;
using fixture::kN64;
using fixture::kV64;
using fixture::kZ64;
using fixture::StoredOrder;

// The boot sum of the console image stored in `order` and cut to `length` bytes.
std::uint32_t boot_sum(const ConsoleImage& image, const StoredOrder& order,
                       std::size_t length = fixture::kHeadSize) {
    const auto file = fixture::stored(image.bytes(), order, length);
    RomHeaderInfo info;
    info.byte_order = static_cast<ByteOrder>(order.code);
    // A leftover value shows up in the result if sum_boot_code adds to the field or leaves it
    // alone instead of setting it.
    info.boot_sum = 0xDEADBEEF;
    sum_boot_code(RomImage{file, static_cast<std::int64_t>(file.size())}, info);
    return info.boot_sum;
}

// The rows without a name are near misses of 6102's sum: one above, one below and one with the top
// bit flipped. Zero and 0x0C0C0C10, the sum of a file that ends before its boot code, must name no
// chip either. The line end is part of the names compared here.
TEST(IdentifyCic, NamesEachChipOnlyForItsExactSum) {
    struct Case {
        std::uint32_t sum;
        std::optional<std::string_view> want;
    };
    const Case cases[] = {
        {0xFB631223, "CIC-NUS-6101\n"}, {0x57C85244, "CIC-NUS-6102\n"},
        {0x497E414B, "CIC-NUS-6103\n"}, {0x49F60E96, "CIC-NUS-6105\n"},
        {0xD5BE5580, "CIC-NUS-6106\n"}, {0x57C85245, std::nullopt},
        {0x57C85243, std::nullopt},     {0xD7C85244, std::nullopt},
        {0x00000000, std::nullopt},     {0x0C0C0C10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(identify_cic(c.sum), c.want);
    }
}

// The last target is one above 6102's sum and belongs to no chip, so the sum has to come out as it
// is and not just for values in the table.
TEST(SumBootCode, GivesEveryChipSumInEveryOrder) {
    for (const std::uint32_t target :
         {0xFB631223u, 0x57C85244u, 0x497E414Bu, 0x49F60E96u, 0xD5BE5580u, 0x57C85245u}) {
        SCOPED_TRACE(target);
        ConsoleImage image;
        image.set_boot_sum(target);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            EXPECT_EQ(boot_sum(image, order), target);
        }
    }
}

// Each image is zero but for one word, so the sum is that word or 0. The region runs from 0x40 up
// to 0x1000: 0xFFC is its last word and 0x3C the last one before it. 0xFF000000 would come out as
// 0x000000FF if a file with the low byte first were added without reordering.
TEST(SumBootCode, AddsConsoleWordsOfTheBootRegionOnly) {
    struct Case {
        std::string_view name;
        std::size_t offset;
        std::uint32_t word;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"all zero", 0x40, 0, 0},
        {"high byte first", 0x40, 0xFF000000, 0xFF000000},
        {"low byte", 0x44, 0x000000FF, 0x000000FF},
        {"last word", 0xFFC, 0x12345678, 0x12345678},
        {"header word left out", 0x3C, 0x12345678, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        image.put32(c.offset, c.word);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            EXPECT_EQ(boot_sum(image, order), c.want);
        }
    }
}

TEST(SumBootCode, StopsAtTheEndOfTheBootRegion) {
    auto file = fixture::stored(ConsoleImage{}.bytes(), kZ64);
    // The appended bytes are 0xAB because a sum that took in one word of them would no longer be
    // 0.
    file.resize(0x2000, 0xAB);
    RomHeaderInfo info;
    info.byte_order = ByteOrder::BigEndian;
    sum_boot_code(RomImage{file, 0x2000}, info);
    EXPECT_EQ(info.boot_sum, 0u);
}

TEST(SumBootCode, WrapsAroundModulo32Bits) {
    ConsoleImage image;
    // The region has 1008 words, each worth minus one, so the sum is -1008, which is 0xFFFFFC10 in
    // 32 bits.
    for (std::size_t offset = 0x40; offset < 0x1000; offset += 4) image.put32(offset, 0xFFFFFFFF);
    EXPECT_EQ(boot_sum(image, kZ64), 0xFFFFFC10u);

    ConsoleImage two;
    two.put32(0x40, 0xFFFFFFFF);
    // 0xFFFFFFFF + 2 wraps to 1, this time with two words that are not neighbours.
    two.put32(0x80, 0x00000002);
    EXPECT_EQ(boot_sum(two, kN64), 1u);
}

// 0xFEFEFEFF is a word of four missing bytes; 1008 of them wrap around to 0x0C0C0C10.
TEST(SumBootCode, CountsMinusOneForEachMissingByte) {
    struct Case {
        StoredOrder order;
        std::size_t length;
        std::uint32_t want;
    };
    constexpr std::uint32_t kNoBoot = 0x0C0C0C10;
    // The sum of the other 1007 words when all of them are missing, 0x0D0D0D11; each case below
    // adds what is left of the first word.
    constexpr std::uint32_t kFirstWordMissing = kNoBoot - 0xFEFEFEFF;
    // The first word is 0x80000000, and a cut at 0x41 leaves one byte of it, whose place depends
    // on the order. In Z64 that is the high byte 0x80, giving 0x7FFEFEFF; in V64 it is the second
    // byte, 0x00, giving 0xFEFFFEFF; in N64 it is the low byte, 0x00, giving 0xFEFEFF00. Cuts at
    // or before 0x40 leave no boot code, so they share one sum.
    const Case cases[] = {
        {kZ64, 4, kNoBoot},
        {kV64, 4, kNoBoot},
        {kN64, 4, kNoBoot},
        {kZ64, 0x21, kNoBoot},
        {kV64, 0x40, kNoBoot},
        {kN64, 0x40, kNoBoot},
        {kZ64, 0x41, kFirstWordMissing + 0x7FFEFEFF},
        {kV64, 0x41, kFirstWordMissing + 0xFEFFFEFF},
        {kV64, 0x42, kFirstWordMissing + 0x7FFFFEFF},
        {kN64, 0x41, kFirstWordMissing + 0xFEFEFF00},
        {kN64, 0x44, kFirstWordMissing + 0x80000000},
        {kZ64, 0x1000, 0x80000000},
        {kV64, 0x1000, 0x80000000},
        {kN64, 0x1000, 0x80000000},
    };
    ConsoleImage image;
    image.put32(0x40, 0x80000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order.extension) + " cut at " + std::to_string(c.length));
        EXPECT_EQ(boot_sum(image, c.order, c.length), c.want);
    }
}

RomHeaderInfo header_of(const std::vector<std::uint8_t>& file) {
    RomHeaderInfo info;
    const std::span<const std::uint8_t> bytes = file;
    // The library gets the head of the file along with the whole file's size. The minimum is
    // needed for cut files, since first() must not be asked for more bytes than there are.
    read_rom_header({bytes.first(std::min(bytes.size(), kImageHeadSize)),
                     static_cast<std::int64_t>(file.size())},
                    info);
    return info;
}

// The library's CRC-32 (zlib's) of the boot code as it stands in `file`.
std::optional<std::uint32_t> library_crc(const std::vector<std::uint8_t>& file,
                                         const StoredOrder& order) {
    // Bytes and size are split as in header_of; the order comes from the caller, not from a header
    // that was read.
    const std::span<const std::uint8_t> bytes = file;
    return boot_code_crc({bytes.first(std::min(bytes.size(), kImageHeadSize)),
                          static_cast<std::int64_t>(file.size())},
                         static_cast<ByteOrder>(order.code));
}

// Four bytes anywhere in the boot code can be solved for any CRC-32, and the library computes
// the same CRC as the plain one of the tests, in every order.
TEST(BootCodeCrc, ComesOutAsSolvedForInEveryOrder) {
    for (const std::uint32_t crc : {0x00000000u, 0xFFFFFFFFu, 0x009E9EA3u, 0x587BD543u}) {
        // The solved bytes are the first four, the last four, and four at 0x802, which lie across
        // two words and so end up apart in the orders that swap bytes.
        for (const std::size_t offset :
             {std::size_t{0x40}, std::size_t{0x802}, std::size_t{0xFFC}}) {
            SCOPED_TRACE(std::to_string(crc) + " at " + std::to_string(offset));
            ConsoleImage image;
            image.fill_boot_code();
            image.solve_boot_crc(crc, offset);
            // Checks the fixture itself first, so that a failure in the loop below points at the
            // library or the reordering.
            EXPECT_EQ(image.boot_crc(), crc);
            for (const auto& order : fixture::kStoredOrders) {
                SCOPED_TRACE(order.extension);
                EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order), order), crc);
            }
        }
    }
}

TEST(BootCodeCrc, NeedsTheWholeBootCode) {
    ConsoleImage image;
    image.set_boot_crc(0x6170A4A1);
    // Set after the CRC was solved and just past the end of the boot code, so a CRC that read on
    // into this word would change.
    image.put32(0x1000, 0x12345678);
    for (const auto& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        // 0xFFF is one byte short of the end: even then there is no CRC rather than one of the
        // bytes that remain.
        for (const std::size_t length : {std::size_t{4}, std::size_t{0x40}, std::size_t{0xFFF}}) {
            EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order, length), order),
                      std::nullopt);
        }
        // What follows the boot code is no part of it.
        EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order, 0x1000), order), 0x6170A4A1u);
        EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order), order), 0x6170A4A1u);
    }
}

// The boot code of a console image in the console's order.
std::span<const std::uint8_t, kBootCodeSize> boot_code_of(const ConsoleImage& image) {
    // Start and size are template arguments so that the result has the fixed length of the return
    // type; a span of run-time length would not convert to it implicitly.
    return std::span<const std::uint8_t>(image.bytes()).subspan<kBootCodeStart, kBootCodeSize>();
}

// The PIF's checksum of the boot code, written out step by step as the console's PIF goes and
// apart from the library's, to check that one on boot codes of any kind.
std::uint32_t plain_rotr(std::uint32_t value, std::uint32_t count) {
    // A count of 0 returns early because the other shift would then be by 32, which is undefined
    // for a 32-bit value. A rotation of 1 by 1 gives 0x80000000.
    count %= 32;
    return count == 0 ? value : (value >> count) | (value << (32 - count));
}

std::uint32_t plain_rotl(std::uint32_t value, std::uint32_t count) {
    count %= 32;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

// Multiplies a by b, or by c when b is zero, in 64 bits, and returns the high half minus the low
// half modulo 2^32. For a = 2 and b = 3 the halves are 0 and 6, so the result is 0xFFFFFFFA. Equal
// halves would give zero, and a is returned instead.
std::uint32_t plain_f(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint64_t p = a;
    if (b != 0) {
        p *= b;
    } else {
        p *= c;
    }
    const std::uint32_t high = static_cast<std::uint32_t>(p / 0x100000000);
    const std::uint32_t low = static_cast<std::uint32_t>(p % 0x100000000);
    if (high == low) return a;
    return high - low;
}

// Mixes the code's 1008 words into sixteen running values, then folds those into four and joins
// them as a 48-bit number. `code` must hold all 1008 words, because the rounds index that many
// whatever its size.
std::uint64_t plain_pif_checksum(std::span<const std::uint8_t> code, std::uint32_t seed) {
    std::vector<std::uint32_t> w;
    for (std::size_t k = 0; k < code.size(); k += 4) {
        std::uint32_t word = 0;
        // Builds the word high byte first: 0x12, 0x34, 0x56, 0x78 become 0x12345678. That holds on
        // a host of any byte order.
        for (std::size_t j = 0; j < 4; ++j) word = word * 256 + code[k + j];
        w.push_back(word);
    }
    const std::uint32_t magic = 0x6C078965;
    std::uint32_t b[16];
    // All sixteen values start out equal; the seed enters the checksum here and nowhere else.
    for (std::uint32_t& x : b) x = (magic * seed + 1) ^ w[0];
    for (std::uint32_t i = 1; i <= 1008; i++) {
        // Round 1 has no word before its own, so w[0] serves as both prev and cur; i - 2 would
        // wrap around there.
        const std::uint32_t prev = w[i < 2 ? 0 : i - 2];
        const std::uint32_t cur = w[i - 1];
        // In round 1008 the first factor, 1007 - i, wraps to 0xFFFFFFFF. The round number is at
        // least 1, so a zero word is replaced by a factor that is not zero.
        b[0] = b[0] + plain_f(1007 - i, cur, i);
        b[1] = plain_f(b[1], cur, i);
        b[2] = b[2] ^ cur;
        b[3] = b[3] + plain_f(cur + 5, magic, i);
        const std::uint32_t r4 = plain_rotr(cur, prev & 31);
        b[4] = b[4] + r4;
        // The low five bits of prev turn cur right and its high five bits turn it left. Both
        // results are kept, as b[14] and b[15] take them again below.
        const std::uint32_t r5 = plain_rotl(cur, prev >> 27);
        b[5] = b[5] + r5;
        // Uses b[3] and b[4] as this round has just left them, so the steps cannot be put in
        // another order.
        if (cur < b[6]) {
            b[6] = (b[3] + b[6]) ^ (cur + i);
        } else {
            b[6] = (b[4] + cur) ^ b[6];
        }
        b[7] = plain_f(b[7], plain_rotl(cur, prev & 31), i);
        b[8] = plain_f(b[8], plain_rotr(cur, prev >> 27), i);
        if (prev < cur) {
            b[9] = plain_f(b[9], cur, i);
        } else {
            b[9] = b[9] + cur;
        }
        // The last word has no next one, and w[1008] would lie past the end. So b[10] to b[15] go
        // through 1007 rounds and the others through 1008.
        if (i == 1008) break;
        const std::uint32_t next = w[i];
        b[10] = plain_f(b[10] + cur, next, i);
        b[11] = plain_f(b[11] ^ cur, next, i);
        // Takes b[8] after this round's change.
        b[12] = b[12] + (b[8] ^ cur);
        b[13] = b[13] + plain_rotr(cur, cur & 31) + plain_rotr(next, next & 31);
        b[14] = plain_f(plain_f(b[14], r4, i), plain_rotr(next, cur & 31), i);
        b[15] = plain_f(plain_f(b[15], r5, i), plain_rotl(next, cur >> 27), i);
    }
    // All four start from b[0], which the loop then takes in once more as its first value.
    std::uint32_t f[4] = {b[0], b[0], b[0], b[0]};
    for (std::uint32_t i = 0; i < 16; i++) {
        const std::uint32_t d = b[i];
        f[0] = f[0] + plain_rotr(d, d & 31);
        // The comparison is with f[0] after d was added to it.
        if (d < f[0]) {
            f[1] = f[1] + d;
        } else {
            f[1] = plain_f(f[1], d, i);
        }
        // True when the two low bits are the same: 7 is added, while 5, whose low bits are 01,
        // goes through plain_f.
        if (((d & 2) >> 1) == (d & 1)) {
            f[2] = f[2] + d;
        } else {
            f[2] = plain_f(f[2], d, i);
        }
        if ((d & 1) == 1) {
            f[3] = f[3] ^ d;
        } else {
            f[3] = plain_f(f[3], d, i);
        }
    }
    // Only 16 bits of the upper part are kept, so the result fits 48 bits: 0x0524 over 0xA0D9EDFA
    // is 0x0524A0D9EDFA.
    const std::uint64_t high = plain_f(f[0], f[1], 16) & 0xFFFF;
    return high * 0x100000000 + (f[3] ^ f[2]);
}

// The sample's boot code is the one that set_boot_sum gives for 6102's sum, as the generator of
// the sample makes it.
TEST(PifChecksum, GivesTheKnownAnswers) {
    ConsoleImage sample;
    sample.set_boot_sum(0x57C85244);
    ConsoleImage zeros;
    ConsoleImage ones;
    ConsoleImage counting;
    // Word i of `counting` is i itself, so a word skipped or read out of turn changes the
    // checksum, which images of equal words may not show.
    for (std::size_t i = 0; i < kBootCodeWords; ++i) {
        ones.put32(kBootCodeStart + 4 * i, 0xFFFFFFFF);
        counting.put32(kBootCodeStart + 4 * i, static_cast<std::uint32_t>(i));
    }
    struct Case {
        std::string_view name;
        const ConsoleImage* image;
        std::uint8_t seed;
        std::uint64_t want;
    };
    const Case cases[] = {
        {"sample", &sample, 0x3F, 0x0524A0D9EDFA},
        {"sample", &sample, 0x78, 0x731889B986DF},
        {"sample", &sample, 0x91, 0x79BB21DFA6FC},
        {"sample", &sample, 0x85, 0xAB3779E09D8A},
        {"sample", &sample, 0xAC, 0x94C26A6767C1},
        {"sample", &sample, 0xDD, 0x36FF5559BC44},
        {"sample", &sample, 0xDE, 0x00D9BCFB43F8},
        {"zeros", &zeros, 0x3F, 0x2982AD8C201D},
        {"0xFF bytes", &ones, 0x3F, 0x0F74E8302797},
        {"0 to 1007", &counting, 0x3F, 0x6D82FC7AB7BF},
        {"0 to 1007", &counting, 0xDD, 0x53AD605572EA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(c.seed));
        EXPECT_EQ(pif_checksum(boot_code_of(*c.image), c.seed), c.want);
        // The plain version has to meet the same constants, since the random test below can only
        // tell whether the two agree, not whether both are right.
        EXPECT_EQ(plain_pif_checksum(boot_code_of(*c.image), c.seed), c.want);
    }
}

// Random boot codes, some of words of every size and some of a few words that repeat, so that
// every branch goes both ways: a zero word takes the step's other factor, equal words make the
// difference of a product's halves zero and the comparisons equal.
TEST(PifChecksum, AgreesWithThePlainOneForEverySeed) {
    // The fixed seed gives the same boot codes on each run, so a failure named by seed and form
    // can be repeated.
    std::mt19937 random(20270104);
    constexpr std::array<std::uint32_t, 6> kFew{0, 1, 5, 0x80000000, 0xFFFFFFFF, 0x6C078965};
    for (std::uint32_t seed = 0; seed < 256; ++seed) {
        for (int form = 0; form < 3; ++form) {
            ConsoleImage image;
            for (std::size_t i = 0; i < kBootCodeWords; ++i) {
                // Drawn once per word for whichever form is built. In the third form its low five
                // bits also say how far it is shifted, from 0 to 31, which yields small words as
                // well as large ones.
                const std::uint32_t any = random();
                const std::uint32_t word = form == 0   ? any
                                           : form == 1 ? kFew[any % kFew.size()]
                                                       : any >> (any % 32);
                image.put32(kBootCodeStart + 4 * i, word);
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " form " + std::to_string(form));
            // Stops at the first mismatch, as most of the 768 images would likely repeat it.
            ASSERT_EQ(pif_checksum(boot_code_of(image), static_cast<std::uint8_t>(seed)),
                      plain_pif_checksum(boot_code_of(image), seed));
        }
    }
}

// Nintendo's 6102 boot code gives this checksum with 6102's seed; the other rows are the
// checksums that the chips hold, which no boot code of a test can give.
TEST(PifRows, HoldTheKnownAnswerOf6102) {
    // The chip's enumerator is the index, so a row's place in the table matters; the check of
    // row.chip below would show the 6102 row out of place.
    const PifRow& row = kPifRows[static_cast<std::size_t>(Chip::Cic6102)];
    EXPECT_EQ(row.chip, Chip::Cic6102);
    EXPECT_EQ(row.seed, 0x3F);
    EXPECT_EQ(row.checksum, 0xA536C0F1D859u);
}

TEST(IdentifyChip, NamesEveryRowOfTheCrcTableInEveryOrder) {
    for (const auto& row : fixture::kChipCases) {
        ConsoleImage image;
        image.set_boot_crc(row.boot_crc);
        // Nintendo's boot code is named by its CRC-32 even where its checksum is another chip's.
        const std::array own{
            PifRow{Chip::Cic8501, 0x3F, plain_pif_checksum(boot_code_of(image), 0x3F)}};
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::string(row.chip) + " " + std::string(order.extension));
            const auto file = fixture::stored(image.bytes(), order);
            const RomImage rom{file, static_cast<std::int64_t>(file.size())};
            // The first list is the chips' own. The second holds a single row that does match this
            // boot code's checksum but names 8501, so a lookup that tried checksums first would
            // answer wrongly for the other chips.
            for (const std::span<const PifRow> rows :
                 {std::span<const PifRow>(kPifRows), std::span<const PifRow>(own)}) {
                const std::optional<NamedChip> chip = identify_chip(rom, header_of(file), rows);
                ASSERT_TRUE(chip);
                // Unlike the names from identify_cic, those from chip_name have no line end.
                EXPECT_EQ(chip_name(chip->chip), "CIC-NUS-" + std::string(row.chip));
                EXPECT_EQ(chip->boot_code, BootCode::Nintendo);
            }
        }
    }
}

// No boot code of a test can give a chip's checksum, so each case enters the checksum of its own
// boot code, with a seed, as a row after the chips' rows.
TEST(IdentifyChip, TakesTheCrcRowThenTheChecksumThenTheSum) {
    struct Case {
        std::string_view name;
        void (*build)(ConsoleImage&);
        std::size_t length;
        std::optional<PifRow> entered; // its checksum is that of `checksum_seed`
        std::uint8_t checksum_seed;
        std::optional<NamedChip> want;
    };
    const auto by_crc = [](ConsoleImage& image) { image.set_boot_crc(0x009E9EA3); };
    const auto by_sum = [](ConsoleImage& image) { image.set_boot_sum(0x57C85244); };
    const auto scrambled = [](ConsoleImage& image) { image.fill_boot_code(); };
    // The first case could be named 7102 by CRC or 6102 by checksum, and the CRC wins; the second
    // could be 6103 by checksum or 6102 by sum, and the checksum wins. The row that shares seed
    // 0x3F must be found although 6102's row has that seed and another checksum. Where the entered
    // checksum was made with 0x3F but the row says 0x78, nothing matches. The cut case lacks a
    // single byte, which rules out its checksum row.
    const Case cases[] = {
        {"crc row over a checksum row", by_crc, 0x1000, PifRow{Chip::Cic6102, 0x3F, 0}, 0x3F,
         NamedChip{Chip::Cic7102, BootCode::Nintendo}},
        {"checksum row over a sum row", by_sum, 0x1000, PifRow{Chip::Cic6103, 0x78, 0}, 0x78,
         NamedChip{Chip::Cic6103, BootCode::Own}},
        {"sum row", by_sum, 0x1000, std::nullopt, 0, NamedChip{Chip::Cic6102, BootCode::Sum}},
        {"checksum row, no sum row", scrambled, 0x1000, PifRow{Chip::Cic8401, 0xDD, 0}, 0xDD,
         NamedChip{Chip::Cic8401, BootCode::Own}},
        {"a seed that rows before it share", scrambled, 0x1000, PifRow{Chip::Cic8501, 0x3F, 0},
         0x3F, NamedChip{Chip::Cic8501, BootCode::Own}},
        {"the checksum of another seed", scrambled, 0x1000, PifRow{Chip::Cic6103, 0x78, 0}, 0x3F,
         std::nullopt},
        {"a seed of no chip", scrambled, 0x1000, PifRow{Chip::Cic6105, 0x00, 0}, 0x00,
         NamedChip{Chip::Cic6105, BootCode::Own}},
        {"no row", scrambled, 0x1000, std::nullopt, 0, std::nullopt},
        {"a cut boot code", scrambled, 0xFFF, PifRow{Chip::Cic6102, 0x3F, 0}, 0x3F, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        c.build(image);
        // A copy, so that each case's row comes after the chips' rows and is gone for the next
        // case.
        std::vector<PifRow> rows(kPifRows.begin(), kPifRows.end());
        if (c.entered) {
            rows.push_back(*c.entered);
            // Replaces the placeholder 0 in the case. The seed used here may differ from the row's
            // own, which is how the mismatch case is made.
            rows.back().checksum = plain_pif_checksum(boot_code_of(image), c.checksum_seed);
        }
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            const auto file = fixture::stored(image.bytes(), order, c.length);
            const RomImage rom{
                std::span<const std::uint8_t>(file).first(std::min(file.size(), kImageHeadSize)),
                static_cast<std::int64_t>(file.size())};
            EXPECT_EQ(identify_chip(rom, header_of(file), rows), c.want);
        }
    }
}

// A boot code that matches no CRC-32 row nor checksum row is named by its sum, as is one cut
// short, whatever its CRC-32 would have been.
TEST(IdentifyChip, FallsToTheSumTableForAnUnknownOrACutBootCode) {
    ConsoleImage by_sum;
    by_sum.set_boot_sum(0x497E414B);
    ConsoleImage cut;
    cut.set_boot_crc(0x009E9EA3);
    for (const auto& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        const auto whole = fixture::stored(by_sum.bytes(), order);
        // The whole file does have a CRC, so the answer by sum below comes from there being no
        // matching row and not from a missing CRC.
        ASSERT_TRUE(library_crc(whole, order));
        EXPECT_EQ(identify_chip(RomImage{whole, 0x1000}, header_of(whole)),
                  (NamedChip{Chip::Cic6103, BootCode::Sum}));

        const auto cut_file = fixture::stored(cut.bytes(), order, 0xFFF);
        const RomHeaderInfo info = header_of(cut_file);
        // A cut boot code must be treated just as if no CRC were given, with only the sum to go
        // by.
        EXPECT_EQ(identify_chip(RomImage{cut_file, 0xFFF}, info),
                  identify_chip(std::nullopt, info.boot_sum));
        // The sum of this cut file is in no row either, so the chip its full CRC stands for is not
        // named.
        EXPECT_EQ(identify_chip(RomImage{cut_file, 0xFFF}, info), std::nullopt);
    }
}

} // namespace
} // namespace n64rom
