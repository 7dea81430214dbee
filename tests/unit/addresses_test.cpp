#include "core/addresses.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tradewick {
namespace {

namespace fs = std::filesystem;

// No slash at the end: the expected addresses bring their own.
constexpr const char* base = "http://127.0.0.1:8642";

TEST(Addresses, StartAndInfoPagesLieUnderAdv) {
    EXPECT_EQ(start_page_address(base), "http://127.0.0.1:8642/adv/index.htm");
    EXPECT_EQ(info_page_address("https://shop.example"), "https://shop.example/adv/info.htm");
}

// `name` becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct CategoryCase {
    const char* name;
    std::string entry;
    std::string expected_path;
};

class CategoryAddress : public testing::TestWithParam<CategoryCase> {};

TEST_P(CategoryAddress, LowerCasesAndKeepsTheSegmentWhole) {
    EXPECT_EQ(category_page_address(base, GetParam().entry),
              std::string(base) + GetParam().expected_path);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CategoryAddress,
    testing::Values(
        CategoryCase{"plain", "Toys", "/adv/advtoys.htm"},
        CategoryCase{"capitals_and_spaces", " Garden TOOLS ", "/adv/adv garden tools .htm"},
        CategoryCase{"empty_entry", "", "/adv/adv.htm"},
        CategoryCase{"non_ascii_letters", "\xC3\x84PFEL \xC3\x89T\xC3\x89",
                     "/adv/adv\xC3\xA4pfel \xC3\xA9t\xC3\xA9.htm"},
        CategoryCase{"greek", "\xCE\xA3\xCE\x9F\xCE\xA6", "/adv/adv\xCF\x83\xCE\xBF\xCF\x86.htm"},
        CategoryCase{"slash", "a/../b", "/adv/adva%2F..%2Fb.htm"},
        CategoryCase{"backslash", "a\\b", "/adv/adva%5Cb.htm"},
        CategoryCase{"question_mark", "Toys?x=1", "/adv/advtoys%3Fx=1.htm"},
        CategoryCase{"hash", "Toys#top", "/adv/advtoys%23top.htm"},
        CategoryCase{"percent", "50%OFF", "/adv/adv50%25off.htm"},
        CategoryCase{"already_encoded_stays_literal", "a%2Fb", "/adv/adva%252fb.htm"},
        CategoryCase{"nul_kept_encoded", std::string("Toys\0MORE\0", 10),
                     "/adv/advtoys%00more%00.htm"},
        // The engine drops tabs and line feeds from an address; the portal gets what the file says.
        CategoryCase{"line_feed_encoded", "Toys\nGAMES", "/adv/advtoys%0Agames.htm"},
        CategoryCase{"tab_encoded", "\tToys\t", "/adv/adv%09toys%09.htm"},
        CategoryCase{"other_controls_encoded",
                     "a\x01"
                     "b\x1B[1m\x1F",
                     "/adv/adva%01b%1B[1m%1F.htm"},
        CategoryCase{"delete_encoded", "Toys\x7F", "/adv/advtoys%7F.htm"},
        CategoryCase{"other_punctuation_kept", "Kids & Baby+", "/adv/advkids & baby+.htm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Addresses, ProgramFileJoinsWithOneSlash) {
    EXPECT_EQ(program_file("/opt/tradewick", "twk.cat"), "/opt/tradewick/twk.cat");
}

struct HelpCase {
    const char* name;
    std::string dir;
    std::string expected;
};

class HelpUri : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpUri, NamesTheFileWhateverTheDirectory) {
    EXPECT_EQ(help_page_uri(GetParam().dir), GetParam().expected);
}

// A bare # would start a fragment and a bare % an escape, so "x#1%2" has to become "x%231%252".
INSTANTIATE_TEST_SUITE_P(
    Addresses, HelpUri,
    testing::Values(HelpCase{"plain", "/opt/tradewick", "file:///opt/tradewick/help.htm"},
                    HelpCase{"space", "/home/a b", "file:///home/a%20b/help.htm"},
                    HelpCase{"hash_and_percent", "/tmp/x#1%2", "file:///tmp/x%231%252/help.htm"},
                    HelpCase{"non_ascii", "/tmp/\xC3\xA4", "file:///tmp/%C3%A4/help.htm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Addresses, RelativeHelpDirectoryIsAnError) {
    // A file URI needs an absolute path, so a relative directory throws instead of giving an
    // address.
    EXPECT_THROW(help_page_uri("relative/dir"), std::runtime_error);
}

TEST(Addresses, ProgramDirectoryFollowsEveryLink) {
    // The process id keeps test processes running at the same time out of each other's tree.
    const fs::path root = fs::temp_directory_path() / ("twk-exe-" + std::to_string(::getpid()));
    // The space and # must come back as they are: the result is a path, not a URI.
    fs::create_directories(root / "real dir #1");
    std::ofstream(root / "real dir #1" / "tradewick") << "";
    fs::create_directory_symlink(root / "real dir #1", root / "linked dir");
    // This link leads through the linked directory, so two links have to be followed to reach the
    // file.
    fs::create_symlink(root / "linked dir" / "tradewick", root / "exe");
    // The temporary directory may itself lie behind a link, so the expected path is resolved too.
    const std::string real = fs::canonical(root / "real dir #1").string();
    struct Case {
        const char* name;
        fs::path link;
        std::string dir;
    };
    // The last row has no file name to strip, and "/" has to stay "/" instead of becoming empty.
    const Case cases[] = {
        {"the file itself", root / "real dir #1" / "tradewick", real},
        {"through a linked directory", root / "linked dir" / "tradewick", real},
        {"a link to a link", root / "exe", real},
        {"the root, which has no parent", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(program_directory(c.link.string()), c.dir);
    }
    fs::remove_all(root);
}

TEST(Addresses, UnreadableProgramLinkIsAnErrorNotTheWorkingDirectory) {
    const fs::path root = fs::temp_directory_path() / ("twk-noexe-" + std::to_string(::getpid()));
    fs::create_directories(root);
    fs::create_symlink(root / "gone", root / "dangling");
    // Two ways to fail: the link itself does not exist, or it exists and its target does not. Both
    // must give the same reason.
    const std::string cases[] = {(root / "no proc" / "self" / "exe").string(),
                                 (root / "dangling").string()};
    for (const std::string& link : cases) {
        SCOPED_TRACE(link);
        try {
            const std::string dir = program_directory(link);
            // Reached only when nothing was thrown; the message then shows which directory came
            // back.
            ADD_FAILURE() << "gave " << dir;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            // The message has to quote the link that was asked for, not the target it points to.
            EXPECT_NE(message.find("\"" + link + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace tradewick
