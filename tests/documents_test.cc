// The documents written by hand, read as a reader reads them: the README's
// contents and links, and who wrote the programs and takes reports.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "tests/test_support.h"

namespace {

// The anchor that a Markdown viewer gives a heading: lower case, blanks
// made hyphens, other punctuation dropped.
std::string headingAnchor(const std::string& heading) {
    std::string anchor;
    for (char c : heading) {
        if (c == ' ') anchor += '-';
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return anchor;
}

// The README's contents list each "## " heading once, in order, by its own
// words, and every link within the README leads to a heading.
TEST(Readme, ItsContentsLinkEveryHeadingAndEveryLinkFindsOne) {
    std::string readme = testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/README.md");
    std::vector<std::string> headings;
    std::set<std::string> anchors;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, std::regex(R"((#{2,4}) (.+))"))) continue;
        if (match.length(1) == 2) headings.push_back(match[2]);
        anchors.insert(headingAnchor(match[2]));
    }
    std::size_t start = readme.find("\nContents:\n");
    ASSERT_NE(start, std::string::npos);
    std::istringstream contents(readme.substr(start, readme.find("\n## ", start) - start));
    std::vector<std::string> listed;
    for (std::string line; std::getline(contents, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, std::regex(R"(- \[(.+)\]\(#(.+)\))"))) continue;
        EXPECT_EQ(match.str(2), headingAnchor(match[1])) << line;
        listed.push_back(match[1]);
    }
    EXPECT_EQ(listed, headings);

    const std::regex link(R"(\]\(#([^)]+)\))");
    for (std::sregex_iterator found(readme.begin(), readme.end(), link), end; found != end; ++found)
        EXPECT_EQ(anchors.count((*found)[1]), 1u) << found->str();
}

// A document's section from its heading to the next, its lines run
// together with blanks and the pages' "\-" a hyphen, as a reader sees it.
std::string sectionAsRead(const std::string& text, const std::string& heading, const std::string& nextHeading) {
    std::size_t start = text.find(heading);
    if (start == std::string::npos) return "";
    std::string section = text.substr(start, text.find(nextHeading, start + heading.size()) - start);
    section = std::regex_replace(section, std::regex(R"(\\-)"), "-");
    return std::regex_replace(section, std::regex(R"(\s+)"), " ");
}

// Each page says who wrote the programs and where to report a problem:
// the package's maintainer, as the README's section on reporting does.
TEST(ManualPages, NameTheAuthorsAndWhereTheReadmeSendsReports) {
    const std::string source = BULLETINS_SOURCE_DIR;
    std::smatch maintainer;
    std::string packaging = testsupport::readFile(source + "/cmake/packaging.cmake");
    ASSERT_TRUE(std::regex_search(packaging, maintainer, std::regex(R"re(BULLETINS_PACKAGE_MAINTAINER "([^"]+)")re")));
    std::string readme = testsupport::readFile(source + "/README.md");
    EXPECT_NE(sectionAsRead(readme, "\n## Reporting problems\n", "\n## ").find(maintainer.str(1)), std::string::npos);
    for (const char* name : {"callers.1", "zirmal.1", "bulletin-view.1"}) {
        SCOPED_TRACE(name);
        std::string page = testsupport::readFile(source + "/man/" + name);
        EXPECT_NE(sectionAsRead(page, "\n.SH AUTHORS\n", "\n.SH ").find("BBS Bulletins Developers"), std::string::npos);
        EXPECT_NE(sectionAsRead(page, "\n.SH REPORTING BUGS\n", "\n.SH ").find(maintainer.str(1)), std::string::npos);
    }
}

}  // namespace
