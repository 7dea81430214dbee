/*
 * The category file's path from bytes to entries is tested in its stages: splitting text into
 * lines, decoding bytes to UTF-8, then loading from disk with both together. The first two are
 * pure functions driven by tables. Loading works on real files in a directory made for each test,
 * and a refusal is checked by the path and reason the error carries.
 */
#include "core/category_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace tradewick {
namespace {

using Entries = std::vector<std::string>;

struct LineCase {
    const char* name;
    std::string text;
    Entries expected;
};

// The second template argument is the row type; GetParam() hands the test one row at a time.
class SplitLines : public testing::TestWithParam<LineCase> {};

TEST_P(SplitLines, GivesOneEntryPerLine) {
    EXPECT_EQ(split_category_lines(GetParam().text), GetParam().expected);
}

// A CR ends a line and takes an LF right after it along; an LF elsewhere is ordinary text. So
// "a\n\r\nb" gives "a\n" and "b", and "a\r\rb" has an empty entry in the middle. An end at the
// very end of the text opens no further entry: "\r\n\r\n\r" holds three line ends and gives three
// empty entries, not four.
INSTANTIATE_TEST_SUITE_P(
    CategoryFile, SplitLines,
    testing::Values(LineCase{"empty_file", "", {}}, LineCase{"only_crlf", "\r\n", {""}},
                    LineCase{"only_cr", "\r", {""}},
                    LineCase{"three_lines_crlf_at_end",
                             "Books\r\nMusic\r\nToys\r\n",
                             {"Books", "Music", "Toys"}},
                    LineCase{"last_line_without_end", "Books\r\nToys", {"Books", "Toys"}},
                    LineCase{"lone_cr_ends_a_line", "Books\rMusic", {"Books", "Music"}},
                    LineCase{"lone_lf_stays_in_entry", "Books\nMusic\r\n", {"Books\nMusic"}},
                    LineCase{"lf_cr_is_lf_then_line_end", "a\n\r\nb", {"a\n", "b"}},
                    LineCase{"cr_cr_gives_empty_entry", "a\r\rb", {"a", "", "b"}},
                    LineCase{"empty_line_between", "Books\r\n\r\nToys\r\n", {"Books", "", "Toys"}},
                    LineCase{"spaces_and_case_kept", "  Garden Tools \r\n", {"  Garden Tools "}},
                    LineCase{"duplicates_kept", "Toys\r\nToys\r\n", {"Toys", "Toys"}},
                    LineCase{"file_order_kept", "b\r\na\r\nc", {"b", "a", "c"}},
                    LineCase{"nul_byte_kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
                    LineCase{"only_line_ends", "\r\n\r\n\r", {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both strings are UTF-8 or raw bytes written as escapes, so the table does not depend on how this
// source is encoded.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

class DecodeText : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, ReadsUtf8OrWindows1252) {
    EXPECT_EQ(decode_category_text(GetParam().bytes), GetParam().expected);
}

// Bytes that are not valid UTF-8 are read one by one as Windows-1252. In "\xC3\xA4\xFF" the FF
// rules out UTF-8, so C3 becomes C3 83, A4 becomes C2 A4 and FF becomes C3 BF. The surrogate row
// goes the same way: its last byte, 80, is the euro sign, E2 82 AC. A sequence cut off at the end
// of the file counts as invalid too.
INSTANTIATE_TEST_SUITE_P(
    CategoryFile, DecodeText,
    testing::Values(DecodeCase{"ascii", "Toys", "Toys"},
                    DecodeCase{"utf8_kept", "Sp\xC3\xA4lle", "Sp\xC3\xA4lle"},
                    DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBFToys", "Toys"},
                    DecodeCase{"cp1252_latin1_range", "Sp\xE4lle", "Sp\xC3\xA4lle"},
                    DecodeCase{"cp1252_euro_and_quotes", "\x80 \x93x\x94",
                               "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
                    DecodeCase{"cp1252_unassigned_to_c1", "\x81", "\xC2\x81"},
                    // One bad byte makes the whole file Windows-1252, valid-looking UTF-8 included.
                    DecodeCase{"mixed_is_cp1252", "\xC3\xA4\xFF", "\xC3\x83\xC2\xA4\xC3\xBF"},
                    DecodeCase{"overlong_is_not_utf8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
                    DecodeCase{"surrogate_is_not_utf8", "\xED\xA0\x80",
                               "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
                    DecodeCase{"truncated_sequence", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"}),
    [](const auto& info) { return std::string(info.param.name); });

class LoadCategoryFile : public testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time apart.
        m_dir = std::filesystem::temp_directory_path() /
                ("twk-unit-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // Runs after a failed ASSERT as well, so the directory does not stay behind.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = m_dir / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path m_dir;
};

TEST_F(LoadCategoryFile, ReadsAndSplitsADosFile) {
    const auto path = write("twk.cat", "Books\r\nGarden Tools\r\nSp\xE4lle\r\n");
    // The lone E4 is not valid UTF-8, so the whole file is read as Windows-1252 before it is
    // split.
    EXPECT_EQ(load_category_file(path), (Entries{"Books", "Garden Tools", "Sp\xC3\xA4lle"}));
}

TEST_F(LoadCategoryFile, EmptyFileGivesNoEntries) {
    EXPECT_TRUE(load_category_file(write("twk.cat", "")).empty());
}

TEST_F(LoadCategoryFile, MissingFileNamesTheFileAndTheReason) {
    const auto path = (m_dir / "twk.cat").string();
    try {
        load_category_file(path);
        FAIL() << "no error for a missing file";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.path(), path);
        // The reason is the system's own text, compared whole, so this test expects the
        // untranslated messages.
        EXPECT_EQ(e.reason(), "No such file or directory");
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

// On Linux a directory can be opened for reading and only the read fails, so a successful open
// proves nothing.
TEST_F(LoadCategoryFile, DirectoryIsRefused) {
    const auto path = m_dir / "twk.cat";
    std::filesystem::create_directory(path);
    try {
        load_category_file(path.string());
        FAIL() << "a directory was read as a category file";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.reason(), "Is a directory");
    }
}

// Opening a pipe without a writer can block, and /dev/zero has no end, so a loader that just
// opened and read would hang here instead of failing.
TEST_F(LoadCategoryFile, AnythingButARegularFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        // Called with a path that does not exist yet, in a directory that does; it has to create
        // something there.
        std::function<void(const std::filesystem::path& cat)> make;
        std::string reason;
    };
    const auto make_socket = [](const std::filesystem::path& cat) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array. Strictly less leaves room for the NUL that strcpy
        // writes.
        ASSERT_LT(cat.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, cat.c_str());
        // Binding creates the socket file, which closing the descriptor does not remove.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::listen(fd, 1);
        ::close(fd);  // the socket file stays
    };
    // Writes one byte and then stretches the file. The rest is a hole that takes up next to no
    // disk space on file systems that support it, so even the size of 2^40 bytes, 1 TiB, is cheap
    // to make.
    const auto sparse = [](std::uintmax_t size) {
        return [size](const std::filesystem::path& cat) {
            std::ofstream(cat, std::ios::binary).put('x');
            std::filesystem::resize_file(cat, size);
        };
    };
    const Case cases[] = {
        {"named pipe, no writer",
         [](const auto& cat) { ASSERT_EQ(::mkfifo(cat.c_str(), 0600), 0); }, "not a regular file"},
        {"link to the null device",
         [](const auto& cat) { std::filesystem::create_symlink("/dev/null", cat); },
         "not a regular file"},
        {"link to the zero device",
         [](const auto& cat) { std::filesystem::create_symlink("/dev/zero", cat); },
         "not a regular file"},
        {"socket", make_socket, "not a regular file"},
        {"directory", [](const auto& cat) { std::filesystem::create_directory(cat); },
         "Is a directory"},
        {"one byte over the limit", sparse(max_category_file_bytes + 1), "larger than 64 MiB"},
        {"far over the limit", sparse(std::uintmax_t{1} << 40), "larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a directory of its own, so the file name can stay the same and nothing
        // from an earlier case is in the way.
        const auto cat = m_dir / c.name / "twk.cat";
        std::filesystem::create_directories(cat.parent_path());
        c.make(cat);
        try {
            load_category_file(cat.string());
            ADD_FAILURE() << "read as a category file";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.path(), cat.string());
            // The reason must match exactly, while the full message only has to contain it.
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(LoadCategoryFile, FileOfTheLimitIsRead) {
    const auto cat = m_dir / "twk.cat";
    std::ofstream(cat, std::ios::binary) << "Toys\r\n";
    // The limit itself is still allowed; one byte more is refused in the test above. Growing the
    // file fills it with NUL bytes.
    std::filesystem::resize_file(cat, max_category_file_bytes);
    const auto entries = load_category_file(cat.string());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Toys");
    // "Toys\r\n" takes 6 bytes. The NULs after it contain no CR, so they form one last entry
    // without a line end.
    EXPECT_EQ(entries[1].size(), max_category_file_bytes - 6);
}

TEST_F(LoadCategoryFile, LargeFileKeepsEveryLine) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes += "Category " + std::to_string(i) + "\r\n";
    }
    const auto entries = load_category_file(write("twk.cat", bytes));
    // ASSERT, because front() and back() need a list that is not empty. Counting starts at 0, so
    // the last of the 100000 is number 99999.
    ASSERT_EQ(entries.size(), 100000u);
    EXPECT_EQ(entries.front(), "Category 0");
    EXPECT_EQ(entries.back(), "Category 99999");
}

}  // namespace
}  // namespace tradewick
