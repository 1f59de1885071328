#include "n64tools/folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FolderWalk : public testing::Test {
protected:
    void SetUp() override {
        top_ =
            fs::path("folder_walk") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(top_);
        fs::create_directories(top_);
    }
    void TearDown() override { fs::remove_all(top_); }

    void make_file(const std::string& relative) {
        const fs::path path = top_ / fs::path(relative);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    std::vector<std::string> walk(const std::string& as_given) {
        std::vector<n64tools::FoundFile> files;
        list_regular_files(as_given.c_str(), files, unreadable_);
        std::vector<std::string> paths;
        for (const auto& file : files) {
            EXPECT_EQ(file.path,
                      as_given.substr(0, as_given.find_last_not_of('/') + 1) + "/" + file.relative);
            paths.push_back(file.path);
        }
        return paths;
    }

    std::string top() const { return top_.generic_string(); }

    fs::path top_;
    std::vector<std::string> unreadable_;
};

// Sorted by the bytes of the whole path, as sort does in the C locale: "a-c" (0x2D) comes
// before "a/..." (0x2F), and upper case before lower (names that differ in case alone are one file
// on Windows).
TEST_F(FolderWalk, NestedFilesInByteOrderOfTheirPaths) {
    for (const char* name :
         {"b.z64", "a/x.n64", "a/deep/er/y.v64", "a-c", "Z.z64", "empty/.keep"}) {
        make_file(name);
    }
    fs::create_directories(top_ / "hollow");
    const std::string t = top();
    const std::vector<std::string> want{t + "/Z.z64",   t + "/a-c",   t + "/a/deep/er/y.v64",
                                        t + "/a/x.n64", t + "/b.z64", t + "/empty/.keep"};
    EXPECT_EQ(walk(t), want);
    EXPECT_TRUE(unreadable_.empty());
    EXPECT_EQ(walk(t + "//"), want);
}

TEST_F(FolderWalk, EmptyFolderGivesNothing) {
    EXPECT_TRUE(walk(top()).empty());
    EXPECT_TRUE(unreadable_.empty());
}

TEST_F(FolderWalk, MissingFolderIsUnreadable) {
    const std::string missing = top() + "/none";
    EXPECT_TRUE(walk(missing + "/").empty());
    EXPECT_EQ(unreadable_, std::vector<std::string>{missing});
}

// Links inside are neither listed nor followed, to a file or to a folder (a loop included).
TEST_F(FolderWalk, LinksInsideAreNotFollowed) {
    make_file("real/a.z64");
    std::error_code error;
    fs::create_symlink("real/a.z64", top_ / "link.z64", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_directory_symlink("real", top_ / "real/loop", error);
    fs::create_directory_symlink("..", top_ / "up", error);
    EXPECT_EQ(walk(top()), std::vector<std::string>{top() + "/real/a.z64"});
    EXPECT_TRUE(unreadable_.empty());
}

} // namespace
