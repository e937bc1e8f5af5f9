// The sysop's options of the three programs, tried from the command line:
// help and version, usage errors that touch nothing, quiet runs for cron, an
// output path, the plain-text companion, exclusion lists and read-only data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "bbsdata/stored_text.h"
#include "options/command_line.h"
#include "options/exit_codes.h"
#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"
#include "tests/played_screen.h"
#include "tests/toplist_expected.h"

namespace {

using optionstest::Callers;
using optionstest::OldBulletin;
using optionstest::PlainRun;
using optionstest::plainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::sampleBoard;
using optionstest::with;
using optionstest::writeSampleBoard;
using optionstest::Zirbek;
using optionstest::Zirmal;
using testsupport::TempDir;

// ---- help, version and usage errors -------------------------------------

TEST(HelpAndVersion, GoToStandardOutputAndTouchNothing) {
    for (const Program& program : Programs) {
        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"3", "--help"}, {"--quiet", "--help"}}) {
            SCOPED_TRACE(std::string(program.name) + " " + words[0]);
            TempDir dir;
            writeSampleBoard(dir);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, words);
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.standardError, "");
            const std::string& text = result.standardOutput;
            EXPECT_EQ(text.rfind("Usage: " + std::string(program.name) + " [OPTION]... COUNT", 0), 0u) << text;
            for (const char* option : {"--output=PATH", "--exclude=FILE", "--ascii[=PATH]", "--html[=PATH]",
                                       "--read-only", "--quiet", "--watch[=SECONDS]", "--help", "--version"})
                EXPECT_NE(text.find(option), std::string::npos) << option;
            EXPECT_NE(text.find("255  interrupted"), std::string::npos);
            std::string manual = "man " + std::string(program.name) + "\n";
            EXPECT_EQ(text.substr(text.size() - manual.size()), manual);
            std::size_t lineStart = 0;
            while (lineStart < text.size()) {
                std::size_t end = text.find('\n', lineStart);
                EXPECT_LE(end - lineStart, 79u) << text.substr(lineStart, end - lineStart);
                lineStart = end + 1;
            }
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
        TempDir dir;
        testsupport::RunResult result = runProgram(program, dir, {"--version"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, testsupport::versionText(program.name));
        EXPECT_EQ(result.standardError, "");
    }
}

TEST(UsageErrors, AreOneLineOnStandardErrorWithExitSixtyFourAndTouchNothing) {
    struct ErrorCase {
        std::vector<std::string> words;
        std::string problem;
        bool callersOnly = false;
    };
    const ErrorCase cases[] = {
        {{"--frobnicate", "3"}, "unknown option --frobnicate"},
        {{"3", "--Quiet"}, "unknown option --Quiet"},
        {{"--quiet=yes", "3"}, "option --quiet takes no value"},
        {{"--help=me"}, "option --help takes no value"},
        {{"3", "--output"}, "option --output needs a value: --output=PATH"},
        {{"3", "--output="}, "option --output needs a value: --output=PATH"},
        {{"3", "--exclude"}, "option --exclude needs a value: --exclude=FILE"},
        {{"3", "--ascii="}, "option --ascii= needs a PATH after the \"=\""},
        {{"3", "--output=a", "--output=b"}, "option --output given twice"},
        {{"3", "--ascii", "--ascii=b"}, "option --ascii given twice"},
        // Names that DOS takes for one file: without case, in one directory.
        {{"3", "--output=same", "--ascii=same"},
         "--ascii's file same is the bulletin same: give --ascii=PATH another name"},
        {{"3", "--output=X.asc", "--ascii"},
         "--ascii's file X.asc is the bulletin X.asc: give --ascii=PATH another name"},
        {{"3", "--output=TODAY.ans", "--html=today.ANS"},
         "--html's file today.ANS is the bulletin TODAY.ans: give --html=PATH another name"},
        {{"3", "TODAY", "--html=today.ANS"},
         "--html's file today.ANS is the bulletin TODAY.ans: give --html=PATH another name",
         true},
        {{"3", "--ascii=A.txt", "--html=a.TXT"},
         "--html's file a.TXT is --ascii's file A.txt: give --html=PATH another name"},
        {{"3", "--output=TOP.ANS", "--ascii=top.htm", "--html"},
         "--html's file TOP.HTM is --ascii's file top.htm: give --html=PATH another name"},
        {{"3", "--output=same", "--ascii=./same"},
         "--ascii's file ./same is the bulletin same: give --ascii=PATH another name"},
        {{"3", "--output=./web//Same", "--html=web/./sAME"},
         "--html's file web/./sAME is the bulletin ./web//Same: give --html=PATH another name"},
        {{"3", "--output=same", "--ascii={dir}/SAME"},
         "--ascii's file {dir}/SAME is the bulletin same: give --ascii=PATH another name"},
        {{"3", "--ascii=a.txt", "--html={dir}/../{name}/A.TXT"},
         "--html's file {dir}/../{name}/A.TXT is --ascii's file a.txt: give --html=PATH another name"},
        {{"3", "--html", "--html=b"}, "option --html given twice"},
        {{"3", "--html="}, "option --html= needs a PATH after the \"=\""},
        {{"3", "--output=same", "--html=same"},
         "--html's file same is the bulletin same: give --html=PATH another name"},
        {{"3", "--ascii=same", "--html=same"},
         "--html's file same is --ascii's file same: give --html=PATH another name"},
        // An unknown option wins over --help: nothing is shown.
        {{"--help", "--nope"}, "unknown option --nope"},
        // Control bytes of the command line never reach the terminal as they are.
        {{"3", "--\x1b]0;owned\x07"}, "unknown option --\\x1b]0;owned\\x07"},
        {{"3", "--two\nlines\r"}, "unknown option --two\\x0alines\\x0d"},
        {{"3", "TODAY", "--output=elsewhere"},
         "--output and a bulletin name as argument 2 contradict each other",
         true},
        // A "-" and a letter is an option, never a count or a name.
        {{"3", "-x"}, "unknown option -x"},
        {{"-qV", "3"}, "unknown option -qV"},
        {{"3", "-o"}, "option -o needs a value: -o PATH"},
        {{"3", "--plain"}, "unknown option --plain"},
        // A watch rests from 0.1 to 3600 seconds, and needs a run to repeat.
        {{"3", "--watch=0"}, "option --watch=0: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=0.0999"}, "option --watch=0.0999: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=3600.001"}, "option --watch=3600.001: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=99999999999999999999"},
         "option --watch=99999999999999999999: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=1e2"}, "option --watch=1e2: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=-1"}, "option --watch=-1: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=.5"}, "option --watch=.5: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch=5."}, "option --watch=5.: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch= 2"}, "option --watch= 2: SECONDS must be a number from 0.1 to 3600"},
        {{"3", "--watch="}, "option --watch= needs a SECONDS after the \"=\""},
        {{"3", "--watch", "--watch=5"}, "option --watch given twice"},
        {{"--watch"}, "option --watch needs a COUNT to run with"},
        {{"--quiet", "--watch=5"}, "option --watch needs a COUNT to run with"},
        // Without a COUNT there is only the usage screen, which --quiet would hide.
        {{"--quiet"}, "option --quiet needs a COUNT to run with: without one there is only the usage screen"},
        {{"-q", "--"}, "option --quiet needs a COUNT to run with: without one there is only the usage screen"},
        // An unset variable in a script would name a hidden ".ans".
        {{"15", ""}, "NAME, argument 2, is empty: give the bulletin's name, or leave it out for Vovazer.Ans", true},
    };
    for (const Program& program : Programs) {
        for (const ErrorCase& c : cases) {
            if (c.callersOnly && std::string(program.name) != "callers") continue;
            SCOPED_TRACE(std::string(program.name) + ": " + c.problem);
            TempDir dir;
            writeSampleBoard(dir);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            // {dir} stands for the test's directory, {name} for its last name.
            auto inDir = [&dir](std::string text) {
                for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", dir.path},
                                                  {"{name}", dir.path.substr(dir.path.rfind('/') + 1)}})
                    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
                        text.replace(at, mark.size(), value);
                return text;
            };
            std::vector<std::string> words;
            for (const std::string& word : c.words) words.push_back(inDir(word));
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, words);
            EXPECT_EQ(result.exitCode, 64);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(result.words, std::string(program.name) + ": " + inDir(c.problem) + " (" + program.name +
                                        " --help lists the options)");
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

TEST(UsageErrors, ALoneDoubleDashEndsTheOptions) {
    TempDir dir;
    writeSampleBoard(dir);
    auto before = testsupport::snapshotDirectory(dir.path);
    // "--help" after "--" is the caller count, and no count at all.
    testsupport::RunResult result = runProgram(Callers, dir, {"--", "--help"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, callerstest::StartScreenLog);
    EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    // Options and arguments mix in any order.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--quiet", "3"}, {"3", "--quiet"}, {"--quiet", "--", "3"}}) {
        result = runProgram(Callers, dir, words);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), plainRun(Callers).bulletin);
    }
}

// The short forms do what their long forms do; a "-" and a digit is still
// a count.
TEST(ShortForms, AreTheLongFormsAndLeaveCountsAlone) {
    struct ShortCase {
        const Program* program;
        std::vector<std::string> shortWords;
        std::vector<std::string> longWords;
        const char* written;  // the bulletin the run writes
    };
    const ShortCase cases[] = {
        {&Callers, {"-q", "3"}, {"--quiet", "3"}, "Vovazer.Ans"},
        {&Zirmal, {"3", "-o", "TOP.ANS"}, {"3", "--output=TOP.ANS"}, "TOP.ANS"},
        {&Zirbek, {"-o", "-TOP-", "-q", "3"}, {"--output=-TOP-", "--quiet", "3"}, "-TOP-"},
        {&Zirmal, {"-5"}, {"--", "-5"}, "ZIRMAL.ANS"},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(std::string(c.program->name) + " " + c.shortWords[0]);
        TempDir shortDir;
        writeSampleBoard(shortDir);
        TempDir longDir;
        writeSampleBoard(longDir);
        testsupport::RunResult shortRun = runProgram(*c.program, shortDir, c.shortWords);
        testsupport::RunResult longRun = runProgram(*c.program, longDir, c.longWords);
        EXPECT_EQ(shortRun.exitCode, 0);
        EXPECT_EQ(shortRun.exitCode, longRun.exitCode);
        EXPECT_EQ(shortRun.standardError, longRun.standardError);
        EXPECT_EQ(shortRun.standardOutput, longRun.standardOutput);
        EXPECT_EQ(testsupport::readFile(shortDir.file(c.written)), testsupport::readFile(longDir.file(c.written)));
        EXPECT_TRUE(testsupport::fileExists(shortDir.file(c.written)));
    }
    for (const Program& program : Programs) {
        TempDir dir;
        testsupport::RunResult result = runProgram(program, dir, {"-V"});
        EXPECT_EQ(result.standardOutput, testsupport::versionText(program.name));
        EXPECT_EQ(result.exitCode, 0);
    }
}

// The options likewise: the usage texts are made from the one option table;
// each manual page describes under OPTIONS every option its program takes,
// and the README gives each option of the four programs one line of its
// table, with the same short forms.
using options::OptionSpelling;

// A tag of a page's OPTIONS section as a reader sees it: the macro's words
// run together (.BR and .BI alternate fonts with no blank between words, .B
// joins them with one), quotes gone, "\-" a hyphen, font escapes dropped.
// .BI "\-o " PATH "\fR, \fP\-\-output=" PATH reads "-o PATH, --output=PATH".
std::string manualTagText(const std::string& line) {
    std::size_t at = line.find(' ');
    const std::string macro = line.substr(0, at);
    const std::string between = macro == ".B" || macro == ".I" ? " " : "";
    std::string text;
    bool first = true;
    while (at != std::string::npos && (at = line.find_first_not_of(' ', at)) != std::string::npos) {
        bool quoted = line[at] == '"';
        std::size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
        text += (first ? "" : between) + line.substr(at + quoted, end == std::string::npos ? end : end - at - quoted);
        first = false;
        at = end == std::string::npos || !quoted ? end : end + 1;
    }
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\&)"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The tag a page gives an option: "-o PATH, --output=PATH", "--ascii,
// --ascii=PATH", "--read-only".
std::string manualTag(const OptionSpelling& option) {
    const std::string longForm = "--" + std::string(option.word);
    const std::string placeholder(option.placeholder);
    std::string tag;
    if (option.shortForm != 0) {
        tag = std::string("-") + option.shortForm;
        if (!placeholder.empty() && !option.valueOptional) tag += " " + placeholder;
        tag += ", ";
    }
    if (placeholder.empty()) return tag + longForm;
    if (option.valueOptional) return tag + longForm + ", " + longForm + "=" + placeholder;
    return tag + longForm + "=" + placeholder;
}

// The tag after each .TP of the page's OPTIONS section.
std::multiset<std::string> manualPageOptionTags(const std::string& page) {
    std::string text = testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/man/" + page);
    std::size_t start = text.find("\n.SH OPTIONS\n");
    if (start == std::string::npos) return {};
    std::istringstream lines(text.substr(start, text.find("\n.SH ", start + 1) - start));
    std::multiset<std::string> tags;
    bool tagFollows = false;
    for (std::string line; std::getline(lines, line);) {
        if (tagFollows) tags.insert(manualTagText(line));
        tagFollows = line == ".TP";
    }
    return tags;
}

// An option as the README's table and the usage text spell it, and its
// short form: "--output=PATH" and "-o PATH", "--ascii[=PATH]" and nothing.
std::pair<std::string, std::string> readmeSpelling(const OptionSpelling& option) {
    const std::string placeholder(option.placeholder);
    std::string longForm = "--" + std::string(option.word);
    if (!placeholder.empty()) longForm += option.valueOptional ? "[=" + placeholder + "]" : "=" + placeholder;
    std::string shortForm;
    if (option.shortForm != 0) shortForm = std::string("-") + option.shortForm;
    if (option.shortForm != 0 && !placeholder.empty() && !option.valueOptional) shortForm += " " + placeholder;
    return {longForm, shortForm};
}

TEST(Options, TheManualPagesAndTheReadmeDescribeEveryOptionOfTheTable) {
    const std::vector<OptionSpelling> bulletinOptions = options::optionsTakenBy(options::Programs::Bulletins);
    const std::vector<OptionSpelling> viewerOptions = options::optionsTakenBy(options::Programs::Viewer);
    auto tagsOf = [](const std::vector<OptionSpelling>& taken) {
        std::multiset<std::string> tags;
        for (const OptionSpelling& option : taken) tags.insert(manualTag(option));
        return tags;
    };
    for (const char* page : {"callers.1", "zirmal.1"})
        EXPECT_EQ(manualPageOptionTags(page), tagsOf(bulletinOptions)) << page;
    EXPECT_EQ(manualPageOptionTags("bulletin-view.1"), tagsOf(viewerOptions));

    // Every option of the four programs once; one that only bulletin-view
    // takes says so.
    std::multiset<std::pair<std::string, std::string>> expected;
    std::set<std::string> viewerOnly;
    for (const OptionSpelling& option : bulletinOptions) expected.insert(readmeSpelling(option));
    for (const OptionSpelling& option : viewerOptions) {
        if (expected.count(readmeSpelling(option)) != 0) continue;
        expected.insert(readmeSpelling(option));
        viewerOnly.insert(readmeSpelling(option).first);
    }
    std::string readme = testsupport::readFile(std::string(BULLETINS_SOURCE_DIR) + "/README.md");
    std::size_t start = readme.find("\n## Options\n");
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(readme.substr(start, readme.find("\n## ", start + 1) - start));
    const std::regex row(R"(^\| `(--[^`]+)` \| (?:`(-[^`]+)`)? *\| (.+) \|$)");
    std::multiset<std::pair<std::string, std::string>> found;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, row)) continue;
        found.insert({match[1], match[2]});
        if (viewerOnly.count(match[1]) != 0) {
            EXPECT_NE(match.str(3).find("`bulletin-view`"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(found, expected);
}

// What the bash completion offers for the last of `words` after `program`,
// in a shell that sourced it, with the built programs first in PATH; sorted.
std::multiset<std::string> completionsOf(const TempDir& dir, const std::string& program,
                                         const std::vector<std::string>& words) {
    std::string script = ". '" + std::string(BULLETINS_SOURCE_DIR) + "/packaging/bash-completion/bbs-bulletins'\n" +
                         "COMP_WORDS=(" + program;
    for (const std::string& word : words) script += " '" + word + "'";
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\n" + "_bbs_bulletins " + program +
              " \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n" +
              "[ ${#COMPREPLY[@]} = 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    testsupport::RunOptions options = testsupport::optionsIn(dir.path, {"-c", script});
    options.environment = {{"PATH", std::string(BULLETINS_BIN_DIR) + ":/usr/bin:/bin"}};
    testsupport::RunResult result = testsupport::run("/bin/bash", options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    std::multiset<std::string> offered;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) offered.insert(line);
    return offered;
}

// The completion reads each program's options from its --help: it offers
// every long option of the table and no other, with the "=" of a value
// that must be given, and after the "=" of an option that names a file,
// the file names; a placeholder of a new kind must say what it completes.
TEST(Options, TheBashCompletionOffersEveryOptionOfTheTable) {
    TempDir dir;
    testsupport::writeFile(dir.file("TODAY.ans"), "");
    const std::pair<const char*, options::Programs> programs[] = {{"callers", options::Programs::Bulletins},
                                                                  {"zirmal", options::Programs::Bulletins},
                                                                  {"zirbek", options::Programs::Bulletins},
                                                                  {"bulletin-view", options::Programs::Viewer}};
    const std::map<std::string, std::multiset<std::string>> valuesOfPlaceholder = {
        {"PATH", {"TODAY.ans"}}, {"FILE", {"TODAY.ans"}}, {"SECONDS", {}}};
    for (const auto& [program, kind] : programs) {
        SCOPED_TRACE(program);
        std::multiset<std::string> expected;
        for (const OptionSpelling& option : options::optionsTakenBy(kind)) {
            std::string longForm = "--" + std::string(option.word);
            bool valueNeeded = !option.placeholder.empty() && !option.valueOptional;
            expected.insert(valueNeeded ? longForm + "=" : longForm);
            if (option.placeholder.empty()) continue;
            auto values = valuesOfPlaceholder.find(std::string(option.placeholder));
            ASSERT_NE(values, valuesOfPlaceholder.end()) << "what does " << option.placeholder << " complete?";
            EXPECT_EQ(completionsOf(dir, program, {longForm, "=", ""}), values->second) << longForm;
        }
        EXPECT_EQ(completionsOf(dir, program, {"--"}), expected);
    }
}

// The arguments go by the names of the usage text everywhere a sysop meets
// them, and each page points to the other programs.
TEST(ManualPages, NameTheArgumentsOfTheUsageTextAndEachOther) {
    const std::string source = BULLETINS_SOURCE_DIR;
    std::string readme = testsupport::readFile(source + "/README.md");
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        std::string help = runProgram(program, dir, {"--help"}).standardOutput;
        std::string usage = help.substr(0, help.find('\n'));
        const std::string lead = "Usage: " + std::string(program.name) + " [OPTION]... ";
        ASSERT_EQ(usage.rfind(lead, 0), 0u) << usage;
        std::string arguments = usage.substr(lead.size());  // "COUNT [NAME]"
        EXPECT_NE(readme.find("    " + std::string(program.name) + " [OPTION]... " + arguments + "\n"),
                  std::string::npos);
        std::string optional = arguments.substr(arguments.find('[') + 1);
        optional.pop_back();
        // zirbek's page is zirmal's.
        std::string pageName = std::string(program.name) == "zirbek" ? "zirmal" : program.name;
        std::string page = testsupport::readFile(source + "/man/" + pageName + ".1");
        std::string synopsis =
            ".B " + std::string(program.name) + "\n.RI [ OPTION ]...\\&\n.I COUNT\n.RI [ " + optional + " ]\n";
        EXPECT_NE(page.find(synopsis), std::string::npos) << synopsis;
    }
    const std::pair<const char*, std::vector<std::string>> seeAlso[] = {
        {"callers.1", {"zirmal", "zirbek", "bulletin-view"}},
        {"zirmal.1", {"callers", "bulletin-view"}},
        {"bulletin-view.1", {"callers", "zirmal", "zirbek"}},
    };
    for (const auto& [name, others] : seeAlso) {
        std::string page = testsupport::readFile(source + "/man/" + name);
        std::string section = page.substr(page.find(".SH SEE ALSO"));
        for (const std::string& other : others)
            EXPECT_NE(section.find(".BR " + other + " (1)"), std::string::npos) << name << " " << other;
    }
}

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

// ---- quiet runs ---------------------------------------------------------

TEST(QuietRuns, PrintNothingOnSuccessAndTheUsualLogOnFailure) {
    struct QuietCase {
        const char* title;
        std::vector<std::string> arguments;
        std::function<void(const TempDir&)> prepare;
        int exitCode;
    };
    const auto nothing = [](const TempDir&) {};
    const QuietCase cases[] = {
        {"a complete run", {"3"}, nothing, 0},
        {"a data file missing", {"3"}, [](const TempDir& dir) { unlink(dir.file("USERS.DAT").c_str()); }, 1},
        {"a read-only data file", {"3"}, [](const TempDir& dir) { chmod(dir.file("BBS.DAT").c_str(), 0444); }, 1},
        {"a short BBS.DAT", {"3"}, [](const TempDir& dir) { testsupport::writeFile(dir.file("BBS.DAT"), "x"); }, 100},
        {"an invalid count", {"12abc"}, nothing, 1},
        {"a bulletin that cannot be created", {"3", "--output=nowhere/x"}, nothing, 3},
    };
    for (const Program& program : Programs) {
        for (const QuietCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir loud;
            writeSampleBoard(loud);
            c.prepare(loud);
            testsupport::RunResult usual = runProgram(program, loud, c.arguments);
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::RunResult quiet = runProgram(program, dir, with(c.arguments, {"--quiet"}));
            EXPECT_EQ(quiet.exitCode, c.exitCode);
            EXPECT_EQ(usual.exitCode, c.exitCode);
            if (c.exitCode == 0) {
                EXPECT_EQ(quiet.standardError, "");
                EXPECT_EQ(quiet.standardOutput, "");
            } else {
                EXPECT_EQ(quiet.standardError, usual.standardError);
                EXPECT_EQ(quiet.standardOutput.substr(0, 21), usual.standardOutput.substr(0, 21));
            }
        }
    }
}

TEST(QuietRuns, OnATerminalTooOnlyAFailureShowsItsLog) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        auto onTerminal = [](testsupport::RunOptions& options) {
            options.errorOnTerminal = true;
            options.environment = {{"TERM", "xterm"}};
        };
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::RunResult result = runProgram(program, dir, {"--quiet", "3"}, onTerminal);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        // A failure shows the log form, plain text, as it does in a log file;
        // the terminal turns each LF into CR LF.
        unlink(dir.file("BBS.DAT").c_str());
        TempDir logged;
        writeSampleBoard(logged);
        unlink(logged.file("BBS.DAT").c_str());
        std::string usual = runProgram(program, logged, {"3"}).standardError;
        result = runProgram(program, dir, {"--quiet", "3"}, onTerminal);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, std::regex_replace(usual, std::regex("\n"), "\r\n"));
        EXPECT_EQ(result.standardError.find('\x1b'), std::string::npos);
    }
}

// ---- --output -----------------------------------------------------------

TEST(OutputPath, WritesTheSameBytesWhereverItPointsAsGiven) {
    struct OutputCase {
        const char* title;
        std::string path;       // as given
        std::string writtenTo;  // relative to the board
        std::function<void(const TempDir&)> prepare;
    };
    const auto displayDirectory = [](const TempDir& dir) { mkdir(dir.file("display").c_str(), 0755); };
    const OutputCase cases[] = {
        {"no extension is added", "TODAY", "TODAY", [](const TempDir&) {}},
        {"a long name is not cut", "display/LASTCALLERS-OF-TODAY.ANS", "display/LASTCALLERS-OF-TODAY.ANS",
         displayDirectory},
        {"an existing bulletin under another case", "display/TODAY.ANS", "display/today.ans",
         [](const TempDir& dir) {
             mkdir(dir.file("display").c_str(), 0755);
             testsupport::writeFile(dir.file("display/today.ans"), OldBulletin);
         }},
        {"a link is followed", "display/TODAY.ANS", "shown/today.ans",
         [](const TempDir& dir) {
             mkdir(dir.file("display").c_str(), 0755);
             mkdir(dir.file("shown").c_str(), 0755);
             ASSERT_EQ(symlink("../shown/today.ans", dir.file("display/TODAY.ANS").c_str()), 0);
         }},
    };
    for (const Program& program : Programs) {
        std::string plain = plainRun(program).bulletin;
        for (const OutputCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--output=" + c.path}));
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            EXPECT_EQ(result.standardError, plainRun(program).result.standardError);
            EXPECT_EQ(testsupport::readFile(dir.file(c.writtenTo)), plain);
            EXPECT_FALSE(testsupport::fileExists(dir.file(program.bulletin)));
        }
        // An absolute path, and a path of more than 79 characters.
        TempDir dir;
        writeSampleBoard(dir);
        std::string deep = dir.path + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
        mkdir((dir.path + "/" + std::string(60, 'd')).c_str(), 0755);
        mkdir(deep.c_str(), 0755);
        testsupport::RunResult result =
            runProgram(program, dir, with(program.count, {"--output=" + deep + "/TOP.ANS"}));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(testsupport::readFile(deep + "/TOP.ANS"), plain);
    }
}

// ---- --ascii ------------------------------------------------------------

bool isPlainAsciiText(const std::string& text, std::string& problem) {
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\r') {
            if (at + 1 >= text.size() || text[at + 1] != '\n') {
                problem = "a CR without LF at " + std::to_string(at);
                return false;
            }
            if (at - lineStart > 80) {
                problem = "a row of " + std::to_string(at - lineStart) + " columns";
                return false;
            }
            lineStart = at + 2;
            ++at;
        } else if (byte < 32 || byte > 126) {
            problem = "byte " + std::to_string(byte) + " at " + std::to_string(at);
            return false;
        }
    }
    if (lineStart != text.size()) problem = "the last row has no CR LF";
    return lineStart == text.size();
}

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

std::string columns(const std::vector<std::string>& rows, std::size_t row, std::size_t first, std::size_t last) {
    if (row < 1 || row > rows.size()) return "";
    std::string text = rows[row - 1];
    text.resize(80, ' ');
    return text.substr(first - 1, last - first + 1);
}

TEST(AsciiCompanion, IsTheScreenInSevenBitsWithEveryNameAndFigureInItsPlace) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--ascii"}));
        EXPECT_EQ(result.exitCode, 0);
        std::string companionName = std::string(program.bulletin).substr(0, std::strlen(program.bulletin) - 3) +
                                    (std::string(program.name) == "callers" ? "Asc" : "ASC");
        std::string text = testsupport::readFile(dir.file(companionName));
        std::string problem;
        EXPECT_TRUE(isPlainAsciiText(text, problem)) << problem;
        std::vector<std::string> rows = rowsOf(text);
        // Where the 80-column screen shows the bulletin's text, the companion
        // holds the same characters wherever they are ASCII already.
        text::AnsiScreen screen = screentest::playedScreen(testsupport::readFile(dir.file(program.bulletin)));
        ASSERT_EQ(rows.size(), screen.rows.size());
        if (std::string(program.name) == "callers") {
            // Newest first, the sysop's local logons passed over: rows 8 to 10.
            const char* const aliases[] = {"Lady Ada", "ZeroCool", "Modem Mike"};
            const char* const uploads[] = {"12345", "    0", "    0"};
            const char* const downloads[] = {"    0", " 3400", " 1250"};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(columns(rows, 8 + i, 16, 30), bbsdata::fitText(aliases[i], 15));
                EXPECT_EQ(columns(rows, 8 + i, 63, 67), uploads[i]);
                EXPECT_EQ(columns(rows, 8 + i, 72, 76), downloads[i]);
            }
            EXPECT_EQ(columns(rows, 11, 1, 5), "--.--");
            EXPECT_EQ(columns(rows, 14, 1, 24), "   ToDaY:  CaLLS: [    5");
        } else {
            // Ranks 1 to 3 on rows 6 to 8, the name in columns 7 to 25 and the
            // first byte column in 51 to 63.
            bool uploads = std::string(program.name) == "zirmal";
            const std::vector<std::string> names = uploads
                                                       ? std::vector<std::string>{"Sysop", "Lady Ada", "Modem Mike"}
                                                       : std::vector<std::string>{"ZeroCool", "Sysop", "Modem Mike"};
            const std::vector<std::string> figures =
                uploads ? std::vector<std::string>{"  900,000,000", "   45,000,000", "    7,000,000"}
                        : std::vector<std::string>{"   88,000,000", "   12,000,000", "    7,000,000"};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(columns(rows, 6 + i, 3, 4), " " + std::to_string(i + 1));
                EXPECT_EQ(columns(rows, 6 + i, 7, 25), bbsdata::fitText(names[i], 19));
                EXPECT_EQ(columns(rows, 6 + i, 51, 63), figures[i]);
            }
            EXPECT_EQ(columns(rows, 4, 1, 16), " # #  HANDLe    ");
        }
        for (std::size_t row = 1; row <= rows.size(); ++row)
            for (std::size_t column = 1; column <= 80; ++column) {
                std::uint8_t glyph = screen.rows[row - 1][column - 1].glyph;
                if (glyph >= 32 && glyph < 127) {
                    EXPECT_EQ(columns(rows, row, column, column), std::string(1, static_cast<char>(glyph)))
                        << "row " << row << ", column " << column;
                }
            }
    }
}

TEST(AsciiCompanion, TakesItsNameFromTheBulletinInTheSameCase) {
    struct NameCase {
        const Program* program;
        std::vector<std::string> arguments;
        std::string bulletin;
        std::string companion;
    };
    const NameCase cases[] = {
        {&Callers, {"3", "TODAY", "--ascii"}, "TODAY.ans", "TODAY.asc"},
        {&Callers, {"3", "--ascii"}, "Vovazer.Ans", "Vovazer.Asc"},
        {&Callers, {"3", "LASTCALLERS", "--ascii"}, "LASTCALLERS.", "LASTCALLERS.asc"},
        {&Callers, {"3", "--output=SHOWN", "--ascii"}, "SHOWN", "SHOWN.asc"},
        {&Callers, {"3", "--output=shown.v2/TODAY.ANS", "--ascii=plain.txt"}, "shown.v2/TODAY.ANS", "plain.txt"},
        {&Zirmal, {"3", "--ascii"}, "ZIRMAL.ANS", "ZIRMAL.ASC"},
        {&Zirbek, {"3", "--ascii", "--output=top.Ans"}, "top.Ans", "top.Asc"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.companion);
        TempDir dir;
        writeSampleBoard(dir);
        mkdir(dir.file("shown.v2").c_str(), 0755);
        testsupport::RunResult result = runProgram(*c.program, dir, c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        std::string bulletin = testsupport::readFile(dir.file(c.bulletin));
        EXPECT_EQ(testsupport::readFile(dir.file(c.companion)),
                  screentest::plainTextOf(screentest::playedScreen(bulletin)));
        EXPECT_FALSE(bulletin.empty());
    }
}

// The companion is a bulletin of its own: a link to it is followed and
// stays a link, and its permissions carry over.
TEST(AsciiCompanion, FollowsLinksAndKeepsItsPermissions) {
    TempDir dir;
    writeSampleBoard(dir);
    mkdir(dir.file("shown").c_str(), 0755);
    testsupport::writeFile(dir.file("shown/today.asc"), "old plain text\r\n");
    ASSERT_EQ(chmod(dir.file("shown/today.asc").c_str(), 0640), 0);
    ASSERT_EQ(symlink("shown/today.asc", dir.file("TODAY.asc").c_str()), 0);
    testsupport::RunResult result = runProgram(Callers, dir, {"3", "TODAY", "--ascii"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("shown/today.asc")),
              screentest::plainTextOf(screentest::playedScreen(testsupport::readFile(dir.file("TODAY.ans")))));
    struct stat status;
    ASSERT_EQ(lstat(dir.file("TODAY.asc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(dir.file("shown/today.asc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    for (const std::string& place : {dir.path, dir.file("shown")})
        for (const std::string& name : testsupport::directoryEntries(place)) EXPECT_NE(name[0], '.') << name;
}

TEST(AsciiCompanion, IsReplacedWithTheBulletinOrNotAtAll) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        // A run that fails keeps both old files and leaves no temporary one.
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        testsupport::writeFile(dir.file("plain.txt"), "old plain text\r\n");
        testsupport::writeFile(dir.file("BBS.DAT"), std::string(10, 0));
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--ascii=plain.txt"}));
        EXPECT_EQ(result.exitCode, 100);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

        // A break just before the renames keeps both as well.
        writeSampleBoard(dir);
        before = testsupport::snapshotDirectory(dir.path);
        result = runProgram(program, dir, with(program.count, {"--ascii=plain.txt"}),
                            [](testsupport::RunOptions& options) { options.faults = "fsync:*:2:signal:2"; });
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);

        // A companion that would replace a data file, or the bulletin itself
        // through a link, is refused like a read-only file.
        ASSERT_EQ(symlink("same", dir.file("link-to-same").c_str()), 0);
        testsupport::writeFile(dir.file("same"), OldBulletin);
        before = testsupport::snapshotDirectory(dir.path);
        for (const std::vector<std::string>& refused :
             std::vector<std::vector<std::string>>{{"--ascii=USERS.DAT"},
                                                   {"--ascii=bbs.dat"},
                                                   {"--output=same", "--ascii=link-to-same"},
                                                   {"--output=link-to-same", "--html=same"}}) {
            SCOPED_TRACE(refused.back());
            result = runProgram(program, dir, with(program.count, refused));
            EXPECT_EQ(result.exitCode, 5);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// ---- --exclude ----------------------------------------------------------

const std::string ExclusionFile = "; the sysop and the co-sysop stay out of the bulletins\r\n"
                                  "  SYSOP  \r\n"
                                  "\r\n"
                                  "\tlady ada\n"
                                  "; Modem Mike is shown\n";

TEST(Exclusions, CallersPassesOverTheListedUsersCalls) {
    callerstest::Board board = sampleBoard();
    board.calls.push_back(callerstest::remoteCall("Sysop", "9600"));  // listed: passed over though remote
    callerstest::Board without = board;
    std::erase_if(without.calls,
                  [](const callerstest::LastCall& call) { return call.alias == "Sysop" || call.alias == "Lady Ada"; });
    PlainRun plain = plainRun(Callers, without, {"15"});
    TempDir dir;
    writeSampleBoard(dir, board);
    testsupport::writeFile(dir.file("sysops.txt"), ExclusionFile);
    testsupport::RunResult result = runProgram(Callers, dir, {"15", "--exclude=sysops.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, plain.result.standardError);
    EXPECT_EQ(testsupport::readFile(dir.file("Vovazer.Ans")), plain.bulletin);
    EXPECT_EQ(callerstest::splitBulletin(plain.bulletin).callerLines.size(), 2u);
}

// A listed caller is looked up like any other: USERS.DAT that ends in a
// piece of a record stops the run at the same call, with the same console
// and the same place in its stop line, as the run without the list.
TEST(Exclusions, AListedCallerStopsAtAPartialUserRecordWhereTheRunWithoutTheListStops) {
    struct PartialCase {
        const char* what;
        callerstest::LastCall newest;  // listed, and in no user record
    };
    const PartialCase cases[] = {
        {"a remote call", callerstest::remoteCall("Stranger", "9600")},
        {"a local logon", callerstest::localCall("Stranger")},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.what);
        callerstest::Board board = sampleBoard();
        board.calls.push_back(c.newest);
        auto run = [&](const std::vector<std::string>& arguments) {
            TempDir dir;
            writeSampleBoard(dir, board);
            std::string users = testsupport::readFile(dir.file("USERS.DAT"));
            testsupport::writeFile(dir.file("USERS.DAT"), users + std::string(100, 'x'));
            testsupport::writeFile(dir.file("sysops.txt"), "stranger\n");
            return runProgram(Callers, dir, arguments);
        };
        testsupport::RunResult without = run({"15"});
        testsupport::RunResult listed = run({"15", "--exclude=sysops.txt"});
        EXPECT_EQ(without.exitCode, 100);
        EXPECT_EQ(listed.exitCode, without.exitCode);
        EXPECT_EQ(listed.standardOutput, without.standardOutput);
        EXPECT_EQ(listed.standardError, without.standardError);
    }
}

// A top list's rank lines, and the rest of it.
struct TopListParts {
    std::string rankLines;
    std::string footer;
};
TopListParts topListParts(const std::string& bulletin) {
    std::size_t rule = bulletin.find("\xC4\xC4\xC4");  // the rule under the titles
    std::size_t ranks = bulletin.find("\r\n", rule) + 2;
    std::size_t closing = bulletin.find(" \x1b[37;47m\xB0");
    return {bulletin.substr(ranks, closing - ranks), bulletin.substr(closing)};
}

TEST(Exclusions, TheTopListsRankNoListedUserAndStillCountEveryUsersBytes) {
    callerstest::Board board = sampleBoard();
    callerstest::Board without = board;
    std::erase_if(without.users,
                  [](const callerstest::User& user) { return user.name == "Sysop" || user.name == "Lady Ada"; });
    for (const Program* program : {&Zirmal, &Zirbek}) {
        for (const char* count : {"1", "2", "3", "100"}) {
            SCOPED_TRACE(std::string(program->name) + " " + count);
            PlainRun full = plainRun(*program, board, {count});
            PlainRun reduced = plainRun(*program, without, {count});
            TempDir dir;
            writeSampleBoard(dir, board);
            testsupport::writeFile(dir.file("sysops.txt"), ExclusionFile);
            testsupport::RunResult result = runProgram(*program, dir, {"--exclude=sysops.txt", count});
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.standardError, full.result.standardError);
            TopListParts parts = topListParts(testsupport::readFile(dir.file(program->bulletin)));
            EXPECT_EQ(parts.rankLines, topListParts(reduced.bulletin).rankLines);
            EXPECT_EQ(parts.footer, topListParts(full.bulletin).footer);
            EXPECT_EQ(parts.rankLines.find("Sysop"), std::string::npos);
        }
    }
}

TEST(Exclusions, AreTheUnionOfEveryFileGiven) {
    TempDir dir;
    writeSampleBoard(dir);
    testsupport::writeFile(dir.file("first.txt"), "Sysop\n");
    testsupport::writeFile(dir.file("second.txt"), "ZEROCOOL");
    testsupport::RunResult result = runProgram(Zirbek, dir, {"--exclude=first.txt", "9", "--exclude=second.txt"});
    EXPECT_EQ(result.exitCode, 0);
    std::string ranks = topListParts(testsupport::readFile(dir.file("ZIRBEK.ANS"))).rankLines;
    EXPECT_EQ(ranks.find("Sysop"), std::string::npos);
    EXPECT_EQ(ranks.find("ZeroCool"), std::string::npos);
    EXPECT_NE(ranks.find(" 1\x1b[0;30;47m. \x1b[31mModem Mike"), std::string::npos);
    EXPECT_NE(ranks.find(" 2\x1b[0;30;47m. \x1b[31mLady Ada"), std::string::npos);
}

TEST(Exclusions, AFileThatCannotBeReadEndsTheRunWithOneLineAndTouchesNothing) {
    struct UnreadableCase {
        std::vector<std::string> options;
        std::string file;
        std::string reason;
    };
    const UnreadableCase cases[] = {
        {{"--exclude=missing.txt"}, "missing.txt", "No such file or directory"},
        {{"--exclude=sysops.txt", "--exclude=lists"}, "lists", "Is a directory"},
        {{"--exclude=nowhere/sysops.txt"}, "nowhere/sysops.txt", "No such file or directory"},
    };
    for (const Program& program : Programs) {
        for (const UnreadableCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " " + c.file);
            TempDir dir;
            writeSampleBoard(dir);
            testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
            mkdir(dir.file("lists").c_str(), 0755);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, c.options));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(result.words,
                      std::string(program.name) + ": cannot read the exclusion file " + c.file + ": " + c.reason);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

// What a sysop may name as an exclusion list by mistake, and the line ends
// and marks that editors leave: the run never waits, never reads without
// end, and never writes the list.
TEST(Exclusions, AListThatIsNoListEndsTheRunAtOnce) {
    struct NoListCase {
        const char* title;
        std::string file;
        std::function<void(const TempDir&)> prepare;
        std::string reason;
        std::string shownName = file;
    };
    const NoListCase cases[] = {
        {"a FIFO no one writes to", "sysops.fifo",
         [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("sysops.fifo").c_str(), 0644), 0); }, "not a regular file"},
        {"a device that never ends", "/dev/zero", [](const TempDir&) {}, "not a regular file"},
        {"a list of more than 1 MiB", "big.txt",
         [](const TempDir& dir) { testsupport::writeFile(dir.file("big.txt"), std::string((1 << 20) + 1, '\n')); },
         "larger than 1 MiB, too large for a list of names"},
        {"a name with control bytes", "no\x1b[2Jlist", [](const TempDir&) {}, "No such file or directory",
         "no\\x1b[2Jlist"},
    };
    for (const Program& program : Programs) {
        for (const NoListCase& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.title);
            TempDir dir;
            writeSampleBoard(dir);
            c.prepare(dir);
            testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--exclude=" + c.file}));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(result.words,
                      std::string(program.name) + ": cannot read the exclusion file " + c.shownName + ": " + c.reason);
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

TEST(Exclusions, EveryLineEndAndAByteOrderMarkAreRead) {
    const std::string names[] = {
        "Sysop\rLady Ada\r",                                            // lone CR, as old Macintosh editors end lines
        "\xEF\xBB\xBFSysop\r\nLady Ada\r\n",                            // a byte-order mark before the first name
        "\xEF\xBB\xBF; sysops\nSysop\rLady Ada",                        // all of it, and no line end at the end
        "Sysop\n" + std::string(1024 * 1024 - 15, ' ') + "\nLady Ada",  // 1 MiB exactly
    };
    PlainRun expected = [] {
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), "Sysop\nLady Ada\n");
        PlainRun run;
        run.result = runProgram(Zirmal, dir, {"3", "--exclude=sysops.txt"});
        run.bulletin = testsupport::readFile(dir.file("ZIRMAL.ANS"));
        return run;
    }();
    for (const std::string& list : names) {
        SCOPED_TRACE(list.substr(0, 24));
        ASSERT_LE(list.size(), 1u << 20);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), list);
        testsupport::RunResult result = runProgram(Zirmal, dir, {"3", "--exclude=sysops.txt"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(testsupport::readFile(dir.file("ZIRMAL.ANS")), expected.bulletin);
        EXPECT_EQ(topListParts(expected.bulletin).rankLines.find("Sysop"), std::string::npos);
    }
}

// A list is a data file of the run: no bulletin or companion may replace it.
TEST(Exclusions, AListIsNeverReplacedByABulletin) {
    for (const Program& program : Programs) {
        for (const std::vector<std::string>& naming : std::vector<std::vector<std::string>>{
                 {"--output=sysops.txt"}, {"--ascii=sysops.txt"}, {"--output=SYSOPS.TXT"}, {"--output=link.txt"}}) {
            SCOPED_TRACE(std::string(program.name) + " " + naming[0]);
            TempDir dir;
            writeSampleBoard(dir);
            testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
            ASSERT_EQ(symlink("sysops.txt", dir.file("link.txt").c_str()), 0);
            auto before = testsupport::snapshotDirectory(dir.path);
            testsupport::RunResult result =
                runProgram(program, dir, with(with(program.count, {"--exclude=sysops.txt"}), naming));
            EXPECT_EQ(result.exitCode, 5);
            EXPECT_EQ(result.standardOutput.rfind("Runtime error 005 at ", 0), 0u);
            EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        }
    }
}

TEST(Exclusions, CtrlCWhileAListIsReadEndsTheRun) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        TempDir dir;
        writeSampleBoard(dir);
        testsupport::writeFile(dir.file("sysops.txt"), "Sysop\n");
        testsupport::writeFile(dir.file(program.bulletin), OldBulletin);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult result =
            runProgram(program, dir, with(program.count, {"--exclude=sysops.txt"}),
                       [](testsupport::RunOptions& options) { options.faults = "read:sysops.txt:1:signal:2"; });
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.standardError, "^C\n");
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
    }
}

// ---- --read-only ---------------------------------------------------------

TEST(ReadOnlyData, FilesThatMayOnlyBeReadAreAcceptedWithTheOption) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        PlainRun plain = plainRun(program);
        TempDir dir;
        writeSampleBoard(dir);
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0);
        auto before = testsupport::snapshotDirectory(dir.path);
        testsupport::RunResult refused = runProgram(program, dir, program.count);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(testsupport::snapshotDirectory(dir.path), before);
        testsupport::RunResult result = runProgram(program, dir, with(program.count, {"--read-only"}));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, plain.result.standardError);
        EXPECT_EQ(testsupport::readFile(dir.file(program.bulletin)), plain.bulletin);
    }
}

TEST(ReadOnlyData, AnAccountThatMayOnlyReadTheBoardWritesItsBulletin) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an account that may only read the board";
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        PlainRun plain = plainRun(program);
        TempDir dir(testsupport::Reach::OtherAccounts);
        writeSampleBoard(dir);
        testsupport::RunOptions options;
        options.directory = dir.path;
        std::string copy = testsupport::programCopiedInto(dir, program.name);
        options.user = testsupport::unprivilegedUser(dir);
        // The board's files stay root's: the account may read them, not write them.
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            ASSERT_EQ(chown(dir.file(name).c_str(), 0, 0), 0);
        options.arguments = program.count;
        EXPECT_EQ(testsupport::run(copy, options).exitCode, 1);
        options.arguments = with(program.count, {"--read-only"});
        testsupport::RunResult result = testsupport::run(copy, options);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(testsupport::readFile(dir.file(program.bulletin)), plain.bulletin);
    }
}

}  // namespace
