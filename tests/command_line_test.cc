// The options of the one table, tried from the command line: help and
// version, usage errors that touch nothing, the short forms, and the manual
// pages, the README and the bash completion held to the table and to the
// usage texts made from it.
#include "options/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/callers_fixture.h"
#include "tests/options_fixture.h"

namespace {

using optionstest::Callers;
using optionstest::OldBulletin;
using optionstest::plainRun;
using optionstest::Program;
using optionstest::Programs;
using optionstest::runProgram;
using optionstest::with;
using optionstest::writeSampleBoard;
using optionstest::Zirbek;
using optionstest::Zirmal;
using testsupport::TempDir;

// ---- help, version and usage errors -------------------------------------

TEST(HelpAndVersion, GoToStandardOutputAndTouchNothing) {
    for (const Program& program : Programs) {
        for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
                 {"--help"}, {"-h"}, {"3", "--help"}, {"--quiet", "--help"}, {"--watch", "--help"}}) {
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

}  // namespace
