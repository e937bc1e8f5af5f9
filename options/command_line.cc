#include "options/command_line.h"

#include <array>

#include "text/console.h"
#include "text/cp437.h"
#include "platform/process.h"

namespace options {
namespace {

enum class OptionValue { None, Required, Optional };

enum class OptionName { Output, Exclude, Ascii, ReadOnly, Quiet, Help, Version };

struct OptionRow {
    OptionName option;
    std::string_view word;  // without the leading "--"
    OptionValue value;
    std::string_view placeholder;
    std::string_view help;
};

// Every option of the three programs, in the order the usage text lists them.
constexpr std::array<OptionRow, 7> OptionTable = {{
    {OptionName::Output, "output", OptionValue::Required, "PATH", "write the bulletin to PATH, exactly as given"},
    {OptionName::Exclude, "exclude", OptionValue::Required, "FILE",
     "leave out the users named in FILE, one name a line;\nmay be given more than once"},
    {OptionName::Ascii, "ascii", OptionValue::Optional, "PATH",
     "also write a plain-text copy for callers without ANSI;\nPATH defaults to the bulletin's name with .asc"},
    {OptionName::ReadOnly, "read-only", OptionValue::None, "",
     "accept data files that this account may read but not write"},
    {OptionName::Quiet, "quiet", OptionValue::None, "", "print nothing at all unless the run fails"},
    {OptionName::Help, "help", OptionValue::None, "", "show this text and exit"},
    {OptionName::Version, "version", OptionValue::None, "", "show the version and exit"},
}};

constexpr std::string_view ExitCodesText =
    "Exit codes:\n"
    "  0    the bulletin was written (or the usage screen, this text shown)\n"
    "  1    a failure the console names: a wrong count, a data file not found or\n"
    "       not opened, an exclusion file not read\n"
    "  3 4 5  the bulletin could not be created: no such directory, no file\n"
    "       handle left, access denied (or its name reaches a data file, a\n"
    "       device, or a link that another account made)\n"
    "  64   a wrong option\n"
    "  100  a data file ends inside a record\n"
    "  101  the bulletin could not be written (a full disk)\n"
    "  103  a data file could not be opened again\n"
    "  203  a data file too large to handle, or no memory left\n"
    "  255  interrupted (Ctrl-C)\n";

const OptionRow* optionNamed(std::string_view word) {
    for (const OptionRow& row : OptionTable)
        if (row.word == word) return &row;
    return nullptr;
}

// Fills in one option; returns what is wrong with it, or nothing.
std::string takeOption(SysopOptions& options, const OptionRow& row, std::optional<std::string_view> value) {
    std::string spelled = "--" + std::string(row.word);
    if (row.value == OptionValue::None && value) return "option " + spelled + " takes no value";
    if (row.value == OptionValue::Required && (!value || value->empty()))
        return "option " + spelled + " needs a value: " + spelled + "=" + std::string(row.placeholder);
    if (row.value == OptionValue::Optional && value && value->empty())
        return "option " + spelled + "= needs a " + std::string(row.placeholder) + " after the \"=\"";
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
        case OptionName::ReadOnly:
            options.dataFileAccess = platform::DataFileAccess::ReadOnly;
            break;
        case OptionName::Quiet:
            options.quiet = true;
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

std::string contradictionIn(const SysopOptions& options) {
    if (options.output && options.asciiPath && *options.output == *options.asciiPath)
        return "options --output and --ascii name the same file";
    return "";
}

// "  --ascii[=PATH]" and its help in a column of their own; a help text of
// several lines keeps that column.
std::string optionLine(const OptionRow& row) {
    constexpr std::size_t HelpColumn = 20;
    std::string line = "  --";
    line += row.word;
    if (row.value == OptionValue::Required) line.append("=").append(row.placeholder);
    if (row.value == OptionValue::Optional) line.append("[=").append(row.placeholder).append("]");
    if (line.size() >= HelpColumn) line += '\n';
    line.resize(line.size() < HelpColumn ? HelpColumn : line.size() + HelpColumn, ' ');
    for (char c : row.help) {
        line += c;
        if (c == '\n') line.append(HelpColumn, ' ');
    }
    line += '\n';
    return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (optionsEnded || word.rfind("--", 0) != 0) {
            // -h can be nothing else: no count or name begins with it.
            if (!optionsEnded && word == "-h") line.options.help = true;
            else line.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view spelled = std::string_view(word).substr(2);
        std::optional<std::string_view> value;
        if (std::size_t equals = spelled.find('='); equals != std::string_view::npos) {
            value = spelled.substr(equals + 1);
            spelled = spelled.substr(0, equals);
        }
        const OptionRow* row = optionNamed(spelled);
        std::string problem = row == nullptr ? "unknown option --" + std::string(spelled)
                                             : takeOption(line.options, *row, value);
        if (!problem.empty() && line.error.empty()) line.error = problem;
    }
    if (line.error.empty()) line.error = contradictionIn(line.options);
    return line;
}

std::string usageText(const ProgramHelp& program) {
    std::string text = "Usage: " + std::string(program.name) + " [OPTION]... " + std::string(program.synopsis) + "\n";
    text += std::string(program.purpose) + "\n\n";
    text += std::string(program.arguments) + "\n";
    text += "Options, anywhere on the command line (a lone -- ends them):\n";
    for (const OptionRow& row : OptionTable) text += optionLine(row);
    text += "\n";
    text += ExitCodesText;
    text += "\nThe manual page tells more: man " + std::string(program.name) + "\n";
    return text;
}

std::string versionText(std::string_view programName) {
    return std::string(programName) + " (bbs-bulletins) " BULLETINS_VERSION "\n";
}

void endWithUsageError(std::string_view programName, std::string_view problem) {
    platform::writeStandardError(std::string(programName) + ": " + text::withControlBytesEscaped(problem) + " (" +
                       std::string(programName) + " --help lists the options)\n");
    text::endProgram(platform::ExitUsageError);
}

CommandLine takeCommandLine(const ProgramHelp& program, const std::vector<std::string>& words) {
    CommandLine line = parseCommandLine(words);
    if (!line.error.empty()) endWithUsageError(program.name, line.error);
    if (line.options.help || line.options.version) {
        platform::writeStandardOutput(line.options.help ? usageText(program) : versionText(program.name));
        text::endProgram(platform::ExitSuccess);
    }
    if (line.options.quiet) text::quietConsole();
    return line;
}

}  // namespace options
