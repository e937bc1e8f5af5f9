// The one table of exit codes, and the manual pages and the README that are
// written by hand and must name the same codes.
#include "options/exit_codes.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "tests/test_support.h"

namespace {

// The usage texts are made from the one table of exit codes; the manual
// pages and the README are written by hand, and must name the same codes.
std::set<int> codesOf(std::span<const options::ExitCodeRow> rows) {
    std::set<int> codes;
    for (const options::ExitCodeRow& row : rows)
        for (int code : row.codes)
            if (code >= 0) codes.insert(code);
    return codes;
}

std::set<int> numbersIn(const std::string& text, const std::regex& line) {
    std::set<int> numbers;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        std::smatch match;
        if (!std::regex_search(each, match, line)) continue;
        std::string found = match[1];
        const std::regex digits("[0-9]+");
        for (std::sregex_iterator number(found.begin(), found.end(), digits), end; number != end; ++number)
            numbers.insert(std::stoi(number->str()));
    }
    return numbers;
}

// The codes of the manual page's EXIT STATUS section: the first cells of
// its table, whose columns tab(@) parts ("64@a wrong option...").
std::set<int> manualPageExitCodes(const std::string& page) {
    std::string text = testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/man/" + page);
    std::size_t start = text.find(".SH EXIT STATUS");
    std::size_t end = text.find("\n.SH ", start + 1);
    return numbersIn(text.substr(start, end - start), std::regex(R"(^([0-9]+)@)"));
}

TEST(ExitCodes, TheManualPagesAndTheReadmeNameTheCodesOfTheTable) {
    std::set<int> bulletinCodes = codesOf(options::BulletinExitCodes);
    for (const char* page : {"callers.1", "zirmal.1"}) EXPECT_EQ(manualPageExitCodes(page), bulletinCodes) << page;
    // One program built twice has one page; the other name points to it.
    EXPECT_EQ(testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/man/zirbek.1"), ".so man1/zirmal.1\n");
    EXPECT_EQ(manualPageExitCodes("bulletin-view.1"), codesOf(options::ViewerExitCodes));
    std::string readme = testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/README.md");
    EXPECT_EQ(numbersIn(readme, std::regex(R"(^\| ([0-9]+) \|)")), bulletinCodes);
}

}  // namespace
