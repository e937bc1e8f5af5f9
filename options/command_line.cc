/*
 * Turns a command line into options and arguments, and makes the usage and version texts, all from
 * one constant table of options. takeCommandLine calls parseCommandLine, which sorts the words,
 * looks option names up in the table and hands the row found to takeOption to store the value.
 * Parsing prints nothing and ends nothing: it keeps the first problem in the error field, and
 * takeCommandLine then ends the program or returns the line. A new option needs an enumerator, a
 * table row and a case in takeOption; lookup and usage text follow from the row.
 */
#include "options/command_line.h"

#include <array>

#include "ending/program_end.h"
#include "options/exit_codes.h"
#include "platform/process.h"
#include "text/console.h"

namespace options {
namespace {

// None refuses a value, Required refuses its absence, and Optional takes both --ascii and
// --ascii=PATH. An empty value, as in --ascii=, is an error for all three.
enum class OptionValue { None, Required, Optional };

enum class OptionName { Output, Exclude, Ascii, Html, ReadOnly, Quiet, Watch, Plain, Help, Version };

struct OptionRow {
    OptionName option;
    std::string_view word;  // without the leading "--"
    char shortForm;         // the letter after a lone "-", or 0
    OptionValue value;
    std::string_view placeholder;
    Programs programs;
    std::string_view help;
};

// Every option, in the order the usage texts list them.
constexpr std::array<OptionRow, 10> OptionTable = {{
    {OptionName::Output, "output", 'o', OptionValue::Required, "PATH", Programs::Bulletins,
     "write the bulletin to PATH, exactly as given"},
    {OptionName::Exclude, "exclude", 0, OptionValue::Required, "FILE", Programs::Bulletins,
     "leave out the users named in FILE, one name a line;\nmay be given more than once"},
    {OptionName::Ascii, "ascii", 0, OptionValue::Optional, "PATH", Programs::Bulletins,
     "also write a plain-text copy for callers without ANSI;\nPATH defaults to the bulletin's name with .asc"},
    {OptionName::Html, "html", 0, OptionValue::Optional, "PATH", Programs::Bulletins,
     "also write the bulletin as a web page;\nPATH defaults to the bulletin's name with .htm"},
    {OptionName::ReadOnly, "read-only", 0, OptionValue::None, "", Programs::Bulletins,
     "accept data files that this account may read\nbut not write"},
    {OptionName::Quiet, "quiet", 'q', OptionValue::None, "", Programs::Bulletins,
     "print nothing at all unless the run fails"},
    {OptionName::Watch, "watch", 0, OptionValue::Optional, "SECONDS", Programs::Bulletins,
     "stay, and write the bulletin again whenever a data\nfile has changed and then rested SECONDS (2)"},
    {OptionName::Plain, "plain", 0, OptionValue::None, "", Programs::Viewer, "text only, without colours"},
    {OptionName::Help, "help", 'h', OptionValue::None, "", Programs::Both, "show this text and exit"},
    {OptionName::Version, "version", 'V', OptionValue::None, "", Programs::Both, "show the version and exit"},
}};

// Used for a bare --watch. The option's help text names this default, and takeOption's message
// names the limits below, so a change here must be made in those words too.
constexpr int DefaultWatchMilliseconds = 2000;
constexpr int ShortestWatchMilliseconds = 100;
constexpr int LongestWatchMilliseconds = 3600 * 1000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Seconds as "2", "0.5" or "3600": digits, and a fraction after a point;
// from 0.1 to 3600, counted in whole milliseconds.
std::optional<int> watchMillisecondsOf(std::string_view text) {
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto allDigits = [](std::string_view digits) {
        for (char c : digits)
            if (!isDigit(c)) return false;
        return true;
    };
    // allDigits is true of an empty view, so emptiness is tested apart: ".5" and "2." are refused,
    // and so is "1.2.3", whose fraction holds a second point.
    if (whole.empty() || !allDigits(whole) || (point != std::string_view::npos && fraction.empty()) ||
        !allDigits(fraction))
        return std::nullopt;
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    // Four digits are enough for 3600 and keep the multiplication by 1000 far from overflow.
    // Leading zeros are gone by now, so "00002" still counts as 2.
    if (whole.size() > 4) return std::nullopt;
    long milliseconds = 0;
    for (char c : whole) milliseconds = milliseconds * 10 + (c - '0');
    milliseconds *= 1000;
    // Adds tenths, hundredths and thousandths; a place the text does not give counts as 0. "0.25"
    // adds 2 * 100 and 5 * 10, which makes 250.
    for (std::size_t at = 0, scale = 100; at < 3; ++at, scale /= 10)
        if (at < fraction.size()) milliseconds += (fraction[at] - '0') * static_cast<long>(scale);
    // Digits past the third are cut off, not rounded: "1.2345" gives 1234. They matter only at the
    // upper limit, where "3600.0001" also comes to 3600000 and would otherwise pass, while
    // "3600.0000" is accepted.
    bool beyondMilliseconds =
        fraction.size() > 3 && fraction.substr(3).find_first_not_of('0') != std::string_view::npos;
    if (milliseconds < ShortestWatchMilliseconds || milliseconds > LongestWatchMilliseconds ||
        (milliseconds == LongestWatchMilliseconds && beyondMilliseconds))
        return std::nullopt;
    return static_cast<int>(milliseconds);
}

bool serves(const OptionRow& row, const ProgramHelp& program) {
    return row.programs == Programs::Both || row.programs == program.kind;
}

// Null also for an option of the other kind of program, so --plain is unknown to a bulletin
// program. The word must match in full; abbreviations are not looked for.
const OptionRow* optionNamed(const ProgramHelp& program, std::string_view word) {
    for (const OptionRow& row : OptionTable)
        if (row.word == word && serves(row, program)) return &row;
    return nullptr;
}

// Case counts: -V is --version, while -v is unknown.
const OptionRow* optionOfLetter(const ProgramHelp& program, char letter) {
    for (const OptionRow& row : OptionTable)
        if (row.shortForm != 0 && row.shortForm == letter && serves(row, program)) return &row;
    return nullptr;
}

// Fills in one option; returns what is wrong with it, or nothing.
std::string takeOption(SysopOptions& options, const OptionRow& row, std::optional<std::string_view> value) {
    // Messages name the long form even when the short one was typed: -o with an empty word gives
    // "option --output needs a value: --output=PATH".
    std::string spelled = "--" + std::string(row.word);
    if (row.value == OptionValue::None && value) return "option " + spelled + " takes no value";
    if (row.value == OptionValue::Required && (!value || value->empty()))
        return "option " + spelled + " needs a value: " + spelled + "=" + std::string(row.placeholder);
    if (row.value == OptionValue::Optional && value && value->empty())
        return "option " + spelled + "= needs a " + std::string(row.placeholder) + " after the \"=\"";
    // The checks above let the cases of Required options dereference the value, while those of
    // Optional ones must test it first. --exclude collects its values, and the plain switches may
    // be repeated without effect; the other options refuse a second use.
    switch (row.option) {
        case OptionName::Output:
            if (options.output) return "option --output given twice";
            options.output = std::string(*value);
            break;
        case OptionName::Exclude:
            options.exclusionFiles.emplace_back(*value);
            break;
        case OptionName::Ascii:
            if (options.ascii) return "option --ascii given twice";
            options.ascii = true;
            if (value) options.asciiPath = std::string(*value);
            break;
        case OptionName::Html:
            if (options.html) return "option --html given twice";
            options.html = true;
            if (value) options.htmlPath = std::string(*value);
            break;
        case OptionName::ReadOnly:
            options.dataFileAccess = platform::DataFileAccess::ReadOnly;
            break;
        case OptionName::Quiet:
            options.quiet = true;
            break;
        case OptionName::Watch:
            if (options.watchMilliseconds) return "option --watch given twice";
            // A refused number leaves this empty, which the next test reads as the error. That can
            // happen only when a value was given, so the message may dereference it.
            options.watchMilliseconds = value ? watchMillisecondsOf(*value) : DefaultWatchMilliseconds;
            if (!options.watchMilliseconds)
                return "option --watch=" + std::string(*value) + ": SECONDS must be a number from 0.1 to 3600";
            break;
        case OptionName::Plain:
            options.plain = true;
            break;
        case OptionName::Help:
            options.help = true;
            break;
        case OptionName::Version:
            options.version = true;
            break;
    }
    return "";
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-" and a letter is a short form; "-" and a digit is a count (zirmal -5),
// and a lone "-" is a name (bulletin-view's standard input).
bool isShortForm(std::string_view word) { return word.size() >= 2 && word[0] == '-' && isLetter(word[1]); }

// "  -o, --output=PATH" and its help in a column of their own; a help text
// of several lines keeps that column.
std::string optionLine(const OptionRow& row) {
    // The widest left part in the table, "      --watch[=SECONDS]", has 23 characters and leaves
    // one blank. Both openings below have 8 characters, so the long names line up with or without
    // a short form.
    constexpr std::size_t HelpColumn = 24;
    std::string line = row.shortForm != 0 ? std::string("  -") + row.shortForm + ", --" : std::string("      --");
    line += row.word;
    if (row.value == OptionValue::Required) line.append("=").append(row.placeholder);
    if (row.value == OptionValue::Optional) line.append("[=").append(row.placeholder).append("]");
    if (line.size() >= HelpColumn) line += '\n';
    // A shorter left part is padded to 24: "  -h, --help" has 12 characters and gets 12 blanks. A
    // longer one has just had a line break added, so its help starts on the next line behind 24
    // blanks.
    line.resize(line.size() < HelpColumn ? HelpColumn : line.size() + HelpColumn, ' ');
    for (char c : row.help) {
        line += c;
        if (c == '\n') line.append(HelpColumn, ' ');
    }
    line += '\n';
    return line;
}

}  // namespace

// The views in the result point into the constant table and stay good for the whole run.
std::vector<OptionSpelling> optionsTakenBy(Programs kind) {
    std::vector<OptionSpelling> taken;
    for (const OptionRow& row : OptionTable)
        if (row.programs == Programs::Both || row.programs == kind)
            taken.push_back({row.word, row.shortForm, row.placeholder, row.value == OptionValue::Optional});
    return taken;
}

// Reads on after a problem, so later options are still stored. The caller must look at the error
// before it uses anything else in the result.
CommandLine parseCommandLine(const ProgramHelp& program, const std::vector<std::string>& words) {
    CommandLine line;
    bool optionsEnded = false;
    auto note = [&line](const std::string& problem) {
        if (!problem.empty() && line.error.empty()) line.error = problem;
    };
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::size_t first = at;  // a short form may take the next word too
        const std::string& word = words[at];
        // Once a lone "--" has been seen, all later words are arguments, even "--quiet" or a
        // second "--"; that is why this test comes first.
        if (optionsEnded || (word.rfind("--", 0) != 0 && !isShortForm(word))) {
            line.arguments.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (!isShortForm(word)) {
            std::string_view spelled = std::string_view(word).substr(2);
            std::optional<std::string_view> value;
            // Cut at the first "=", so --output=a=b gives the value "a=b". With "--output=" the
            // value is present but empty, which takeOption tells apart from no value at all.
            if (std::size_t equals = spelled.find('='); equals != std::string_view::npos) {
                value = spelled.substr(equals + 1);
                spelled = spelled.substr(0, equals);
            }
            const OptionRow* row = optionNamed(program, spelled);
            note(row == nullptr ? "unknown option --" + std::string(spelled) : takeOption(line.options, *row, value));
            // Skips the copying at the foot of the loop, so that a refresh does not start a watch
            // of its own. --watch has its value in the same word, so there is no second word to
            // leave out.
            if (row != nullptr && row->option == OptionName::Watch) continue;
        } else {
            // A short form stands alone; one that takes a value takes the next word.
            const OptionRow* row = word.size() == 2 ? optionOfLetter(program, word[1]) : nullptr;
            // Longer words end here too: "-oPATH" and "-qh" are reported whole as unknown.
            if (row == nullptr) {
                note("unknown option " + word);
            } else if (row->value == OptionValue::Required) {
                // The next word is taken whatever it looks like: "-o --quiet" makes "--quiet" the
                // path. Moving at forward keeps the loop from reading the value again as a word of
                // its own.
                if (at + 1 < words.size()) note(takeOption(line.options, *row, std::string_view(words[++at])));
                else note("option " + word + " needs a value: " + word + " " + std::string(row->placeholder));
            } else {
                note(takeOption(line.options, *row, std::nullopt));
            }
        }
        // After "-o PATH", first stands at "-o" and at on "PATH", so both are copied. A lone "--"
        // is copied too, so that the words behind it are still arguments when this list is parsed
        // again.
        line.wordsWithoutWatch.insert(line.wordsWithoutWatch.end(), words.begin() + static_cast<std::ptrdiff_t>(first),
                                      words.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    // Without a COUNT a program shows its usage screen alone, which --quiet
    // would hide: cron would take a run that did nothing for a success.
    // --help and --version ask for no run.
    const bool countMissing = line.arguments.empty() && !line.options.help && !line.options.version;
    // Asked after the loop because the COUNT may follow the option. An earlier problem is kept in
    // preference to these, and with both options given --watch is the one told.
    if (line.options.watchMilliseconds && countMissing) note("option --watch needs a COUNT to run with");
    if (line.options.quiet && countMissing)
        note("option --quiet needs a COUNT to run with: without one there is only the usage screen");
    return line;
}

std::string usageText(const ProgramHelp& program) {
    std::string text = "Usage: " + std::string(program.name) + " [OPTION]... " + std::string(program.synopsis) + "\n";
    text += std::string(program.purpose) + "\n\n";
    text += std::string(program.arguments) + "\n";
    text += "Options, anywhere on the command line (a lone -- ends them):\n";
    for (const OptionRow& row : OptionTable)
        if (serves(row, program)) text += optionLine(row);
    text += "\n";
    if (program.kind == Programs::Viewer) {
        text += exitCodesText(ViewerExitCodes);
    } else {
        text += exitCodesText(BulletinExitCodes);
        text += "Any ending but 0 ends standard error with a line of what failed, in words.\n";
    }
    text += "\nThe manual page tells more: man " + std::string(program.name) + "\n";
    return text;
}

// The GNU form: the name and version, then the copyright and the licence.
std::string versionText(std::string_view programName) {
    // Both macros must be string literals, since they are joined to their neighbours by standing
    // next to them.
    return std::string(programName) + " (bbs-bulletins) " BULLETINS_VERSION "\n" BULLETINS_COPYRIGHT "\n"
                                      "License MIT: <https://opensource.org/licenses/MIT>\n"
                                      "This is free software: you are free to change and redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Declared as never returning, so it relies on endProgram not coming back; takeCommandLine goes on
// after the call as if the line were in order.
void endWithUsageError(std::string_view programName, std::string_view problem) {
    ending::endProgram(platform::ExitUsageError, {},
                       std::string(problem) + " (" + std::string(programName) + " --help lists the options)");
}

CommandLine takeCommandLine(const ProgramHelp& program, const std::vector<std::string>& words) {
    CommandLine line = parseCommandLine(program, words);
    // Errors go first: --help beside an unknown option ends as a usage error and shows no help.
    // When --help and --version are both given, --help wins.
    if (!line.error.empty()) endWithUsageError(program.name, line.error);
    if (line.options.help || line.options.version) {
        platform::writeStandardOutput(line.options.help ? usageText(program) : versionText(program.name));
        ending::endProgram(platform::ExitSuccess);
    }
    // Reached only when the program will go on, so --quiet silences neither the text of --help nor
    // a usage error.
    if (line.options.quiet) text::quietConsole();
    return line;
}

}  // namespace options
