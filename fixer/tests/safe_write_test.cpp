/*
 * Tests n64tools::SafeWrite against real files in a folder that each test gets for itself. A test
 * calls create() for a target name, sends bytes through write() or write_at(), and ends with
 * commit(), abandon() or the object's destruction. It then compares the target's contents and the
 * folder's whole listing, so a temporary file left behind fails it just as wrong bytes do.
 */
#include "n64tools/safe_write.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running test's name is part of the path, so different tests never see each other's
        // files.
        folder_ = fs::temp_directory_path() / (std::string("romfix-safe-write-") + info->name());
        // Clears what a run that died before TearDown left here; names() would list it and fail
        // the test.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Runs after the test body, so each local SafeWrite is already destroyed when the folder goes.
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).generic_string(); }

    // Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty
    // string, so absence is checked with fs::exists() or names() instead.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void put(const std::string& file, const std::string& text) {
        // The unnamed stream is flushed and closed at the end of this statement, so the text is in
        // the file before the caller goes on.
        std::ofstream(file, std::ios::binary) << text;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            found.push_back(entry.path().filename().string());
        }
        // Directory iteration has no specified order, and the tests compare whole vectors.
        std::sort(found.begin(), found.end());
        return found;
    }

    static bool write(n64tools::SafeWrite& file, std::string_view text) {
        std::string reason;
        return file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                          reason);
    }

    fs::path folder_;
};

TEST_F(SafeWriteTest, TheNameOnlyEverLeadsToAWholeFile) {
    const std::string target = path("new.z64");
    n64tools::SafeWrite file;
    std::string reason;
    ASSERT_TRUE(file.create(target.c_str(), "romfix", reason)) << reason;
    const std::string temporary = fs::path(file.temporary_path()).filename().string();
    // Searching backwards from position 0 can match only at the start, so 0 means the name has
    // this prefix and npos that it has not.
    EXPECT_EQ(temporary.rfind(".new.z64.romfix-", 0), 0u) << temporary;
    // The prefix is 16 characters and the varying ending 6, so the name has 22.
    EXPECT_EQ(temporary.size(), std::string(".new.z64.romfix-").size() + 6);
    ASSERT_TRUE(write(file, "first half, "));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(write(file, "second half"));
    EXPECT_EQ(file.commit(n64tools::Replace::IfFree, nullptr, reason), n64tools::CommitResult::Done)
        << reason;
    EXPECT_EQ(contents(target), "first half, second half");
    EXPECT_EQ(names(), std::vector<std::string>{"new.z64"});
}

TEST_F(SafeWriteTest, ATakenNameIsLeftAsItWasUnlessReplaced) {
    const std::string target = path("taken.z64");
    put(target, "old");
    std::string reason;
    {
        n64tools::SafeWrite file;
        ASSERT_TRUE(file.create(target.c_str(), "romfix", reason));
        ASSERT_TRUE(write(file, "new"));
        EXPECT_EQ(file.commit(n64tools::Replace::IfFree, nullptr, reason),
                  n64tools::CommitResult::Exists);
        EXPECT_EQ(contents(target), "old");
        // Checked while `file` still lives, so the refused commit itself must have removed the
        // temporary file, not the destructor.
        EXPECT_EQ(names(), std::vector<std::string>{"taken.z64"});
    }
    n64tools::SafeWrite file;
    ASSERT_TRUE(file.create(target.c_str(), "romfix", reason));
    ASSERT_TRUE(write(file, "new"));
    EXPECT_EQ(file.commit(n64tools::Replace::Always, nullptr, reason),
              n64tools::CommitResult::Done);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"taken.z64"});
}

TEST_F(SafeWriteTest, AnAbandonedWriteLeavesNothing) {
    const std::string target = path("never.z64");
    std::string reason;
    {
        n64tools::SafeWrite file;
        ASSERT_TRUE(file.create(target.c_str(), "romfix", reason));
        ASSERT_TRUE(write(file, "half"));
    }
    EXPECT_TRUE(names().empty());
    n64tools::SafeWrite file;
    ASSERT_TRUE(file.create(target.c_str(), "romfix", reason));
    file.abandon();
    // Here `file` is still in scope, so abandon() did the removal; the block above covers the
    // destructor.
    EXPECT_TRUE(names().empty());
    // A folder that is not there holds no temporary file either, and says why.
    const std::string nowhere = path("missing/never.z64");
    EXPECT_FALSE(file.create(nowhere.c_str(), "romfix", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(names().empty());
}

// A header written again once the rest is known: the bytes after it stay, and the next write
// still appends at the end (Windows moves the file pointer on a write at an offset).
TEST_F(SafeWriteTest, AWriteAtAnOffsetOverwritesAndAppendingGoesOn) {
    const std::string target = path("header.zip");
    n64tools::SafeWrite file;
    std::string reason;
    ASSERT_TRUE(file.create(target.c_str(), "romfix", reason)) << reason;
    ASSERT_TRUE(write(file, "0000 body"));
    const std::string header = "HEAD";
    ASSERT_TRUE(file.write_at(
        0, {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()}, reason))
        << reason;
    ASSERT_TRUE(write(file, " end"));
    // The append went to offset 9, giving "HEAD body end"; these four bytes replace offsets 5 to 8
    // and leave " end" alone.
    ASSERT_TRUE(file.write_at(5, {reinterpret_cast<const std::uint8_t*>("BODY"), 4}, reason));
    EXPECT_EQ(file.commit(n64tools::Replace::IfFree, nullptr, reason), n64tools::CommitResult::Done)
        << reason;
    EXPECT_EQ(contents(target), "HEAD BODY end");
    // With no file, it fails with a reason, as write() does.
    EXPECT_FALSE(file.write_at(0, {reinterpret_cast<const std::uint8_t*>("x"), 1}, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
