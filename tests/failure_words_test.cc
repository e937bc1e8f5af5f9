// Every ending that is not 0, and a bulletin name the 12-character cut
// changed, ends with one line after the console that says in words what
// failed, on what, why, and where it helps what to do: in the log form, the
// terminal form and with --quiet alike.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/callers_fixture.h"
#include "tests/test_support.h"

namespace {

using testsupport::TempDir;

// The preparation that changes nothing. It is the default, and is also named in rows that must
// fill the place in order to reach the fields after it.
void nothing(const TempDir&, const std::string&) {}

// One row of the tables below: how the programs are run and what they must say. Rows fill the
// fields by position, so a new field belongs at the end with a default, or the existing rows
// shift.
struct Ending {
    const char* title;
    std::vector<std::string> programs;
    std::vector<std::string> arguments;  // COUNT: the program's count; none: the count alone
    int exitCode;
    // {program} stands for the program's name, {bulletin} for its
    // bulletin's, {dir} for the board's directory, {data} for the first
    // data file it opens.
    std::string words;
    // What the board lacks or has in the way, given the bulletin's name.
    std::function<void(const TempDir&, const std::string&)> prepare = nothing;
    // Faults to cause during the run, parted by semicolons: the call, the file, which such call it
    // is, and what happens. "open:LASTCALL.DAT:2:fail:2" makes the second opening of LASTCALL.DAT
    // fail with error 2.
    std::string faults = "";
    rlim_t handles = 0;            // a limit on open files; 0: none
    bool readOnlyAccount = false;  // run by an account that may only read the board
};

// These lists, and the word constants further down, must stand above the tables that copy them:
// objects at namespace scope in one file are initialised in the order of their definition, and a
// table placed earlier would copy strings not yet made.
const std::vector<std::string> Callers = {"callers"};
const std::vector<std::string> TopLists = {"zirmal", "zirbek"};
const std::vector<std::string> AllPrograms = {"callers", "zirmal", "zirbek"};

// The name a program writes when it is given none. Anything but callers and zirmal is taken for
// zirbek.
std::string bulletinOf(const std::string& program) {
    if (program == "callers") return "Vovazer.Ans";
    return program == "zirmal" ? "ZIRMAL.ANS" : "ZIRBEK.ANS";
}

// Counts that the programs accept: 3 lies within the 1 to 15 of callers and equals the number of
// callers on the board that checkEnding writes.
std::vector<std::string> countFor(const std::string& program) { return {program == "callers" ? "3" : "10"}; }

// Like the makers after it, returns a preparation for a row. The lambda keeps the pointer and not
// a copy of the text, so the name must outlive the table, as a string literal does. A failing
// ASSERT leaves the lambda alone; the run that follows still takes place.
std::function<void(const TempDir&, const std::string&)> removing(const char* name) {
    return [name](const TempDir& dir, const std::string&) { ASSERT_EQ(unlink(dir.file(name).c_str()), 0); };
}

// Replaces the file by that many zero bytes, for rows where the length decides. For BBS.DAT, 240
// is one byte short of a 241-byte record, while 541 is one record and 300 bytes more.
std::function<void(const TempDir&, const std::string&)> sizedTo(const char* name, std::size_t size) {
    return [name, size](const TempDir& dir, const std::string&) {
        testsupport::writeFile(dir.file(name), std::string(size, '\0'));
    };
}

// Mode 0444 takes the write bits away, which the programs treat as DOS's read-only attribute. They
// must refuse on the mode itself, because for root the opening would succeed all the same.
std::function<void(const TempDir&, const std::string&)> readOnly(const char* name) {
    return [name](const TempDir& dir, const std::string&) { ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0); };
}

// What the lookup passes over in a data file's place.
std::function<void(const TempDir&, const std::string&)> directoryFor(const char* name) {
    // The file goes first, since mkdir fails where the name is already taken; the link and the
    // FIFO below need the same order.
    return [name](const TempDir& dir, const std::string&) {
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    };
}

std::function<void(const TempDir&, const std::string&)> linkFor(const char* name, const char* target) {
    // The target is stored as given and is not checked, so a relative one would be resolved from
    // the board's directory.
    return [name, target](const TempDir& dir, const std::string&) {
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
        ASSERT_EQ(symlink(target, dir.file(name).c_str()), 0);
    };
}

std::function<void(const TempDir&, const std::string&)> fifoFor(const char* name) {
    // A FIFO without a writer would hold up a program that simply opened it to read, so a run that
    // ends at all shows that it was recognised first.
    return [name](const TempDir& dir, const std::string&) {
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
    };
}

// USERS.DAT is a link to users.real, beside a copy of it in users.new.
void usersBehindALink(const TempDir& dir, const std::string&) {
    // The rename keeps the original file and frees its name for the link. The copy has the same
    // bytes but is another file, so a swap of the two can be noticed by the file's identity and
    // not by its contents or length.
    ASSERT_EQ(rename(dir.file("USERS.DAT").c_str(), dir.file("users.real").c_str()), 0);
    testsupport::writeFile(dir.file("users.new"), testsupport::readFile(dir.file("users.real")));
    ASSERT_EQ(symlink("users.real", dir.file("USERS.DAT").c_str()), 0);
}

// Another program swaps the file a link leads to for another at each
// moment it is looked at or opened, as often as the run tries again: the
// file the run checked is never the one it opens.
std::string swappedAtEveryLook() {
    // Builds "open:users.real:1:exchange:users.real:users.new;open:users.real:2:..." up to 20.
    // Each exchange swaps the two names, so the next one swaps them back, and the file differs
    // from the one just seen each time. Twenty events must outlast the program's own attempts; if
    // it tried more often, the file would hold still and the run would go through.
    std::string faults;
    for (int event = 1; event <= 20; ++event)
        faults += (faults.empty() ? "" : ";") + std::string("open:users.real:") + std::to_string(event) +
                  ":exchange:users.real:users.new";
    return faults;
}

// Replaces each occurrence of the mark. The search goes on behind the value put in, so a value
// that contains the mark is not replaced again and the loop ends. The mark must not be empty: it
// would be found at every place, and the loop would not end.
std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// A row without arguments gets the count alone. Otherwise the word COUNT gives way to the
// program's count and the rest stays: for callers, {"COUNT", "--read-only"} becomes {"3",
// "--read-only"}.
std::vector<std::string> withCount(const std::string& program, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return countFor(program);
    std::vector<std::string> words;
    for (const std::string& argument : arguments)
        words.push_back(argument == "COUNT" ? countFor(program)[0] : argument);
    return words;
}

// The placeholders are filled at two times: {name} as the table is made, {dir} and {program} in
// checkEnding, where the board's directory and the program are known.
const std::string NotFoundByCallers =
    "callers: {name} not found in . ({dir}), PATH or EVL; run callers in the board's directory, or set EVL to it";
// Kept apart from the words of callers because the top lists look in the working directory alone;
// PATH and EVL would be wrong advice here.
const std::string NotFoundByTopLists =
    "{program}: {name} not found in {dir}, where the program looks for it: cd to the board's directory first";
const std::string ReadOnlyAttribute =
    "{program}: {name} is read-only (DOS's read-only attribute); run with --read-only to accept it";
// The two ranges are the same 32 bits, read as a signed number in decimal and written out in
// hexadecimal. The text ends in "not " so that a row can add the count as it was typed, however
// long.
const std::string TopListCountRange = "{program}: COUNT must be -2147483648 to 2147483647 ($0 to $FFFFFFFF in "
                                      "hexadecimal), not ";

// The words of a data file not found, for each program, and what stands in
// its place.
std::string notFoundByEach(const std::string& name, const std::string& there) {
    // For rows shared by all three programs, whose sentences differ. "USERS.DAT" and "is a
    // directory" give "{notfound:USERS.DAT}; USERS.DAT in {dir} is a directory"; withNotFoundWords
    // later puts the program's own sentence in place of the mark.
    return "{notfound:" + name + "}; " + name + " in {dir} " + there;
}

// A title comes twice where callers and the top lists need different words or numbers. Where a
// fault says fail, the number after it is the system's error, as the expected words show: 2 no
// such file, 5 input/output error, 28 no space left. Empty words mean that the run must print no
// such line, as for a good run or a BBS.DAT with extra bytes after its first record. The 738 bytes
// of the partial USERS.DAT are 2 * 364 + 10.
const Ending Endings[] = {
    {"a count past 15", Callers, {"16"}, 1, "callers: COUNT must be 1 to 15, not 16"},
    {"a count that is no number", Callers, {"many"}, 1, "callers: COUNT must be 1 to 15, not many"},
    {"a count that is no number",
     TopLists,
     {"many"},
     1,
     "{program}: COUNT must be a number, decimal or hexadecimal after $, not many"},
    {"a count past 32 bits", Callers, {"2147483648"}, 1, "callers: COUNT must be 1 to 15, not 2147483648"},
    {"a count past 32 bits", TopLists, {"2147483648"}, 1, TopListCountRange + "2147483648"},
    {"a count far past 32 bits",
     TopLists,
     {"99999999999999999999999"},
     1,
     TopListCountRange + "99999999999999999999999"},
    {"a count past 8 hexadecimal digits", TopLists, {"$100000000"}, 1, TopListCountRange + "$100000000"},
    {"a count past 8 hexadecimal digits", TopLists, {"-$FFFFFFFFF"}, 1, TopListCountRange + "-$FFFFFFFFF"},
    {"a directory named USERS.DAT",
     AllPrograms,
     {},
     1,
     notFoundByEach("USERS.DAT", "is a directory"),
     directoryFor("USERS.DAT")},
    {"a directory named LASTCALL.DAT",
     Callers,
     {},
     1,
     notFoundByEach("LASTCALL.DAT", "is a directory"),
     directoryFor("LASTCALL.DAT")},
    {"a link to a device for USERS.DAT",
     AllPrograms,
     {},
     1,
     notFoundByEach("USERS.DAT", "is a device"),
     linkFor("USERS.DAT", "/dev/null")},
    {"a FIFO for BBS.DAT", AllPrograms, {}, 1, notFoundByEach("BBS.DAT", "is a FIFO"), fifoFor("BBS.DAT")},
    {"a directory put in USERS.DAT's place once it was found",
     AllPrograms,
     {},
     1,
     "{program}: cannot open USERS.DAT: Is a directory, where a file was a moment before; the BBS may have been "
     "replacing it: run again",
     [](const TempDir& dir, const std::string&) { ASSERT_EQ(mkdir(dir.file("users.dir").c_str(), 0755), 0); },
     "open:USERS.DAT:1:exchange:USERS.DAT:users.dir"},
    {"a USERS.DAT that changed as it was checked",
     AllPrograms,
     {},
     1,
     "{program}: cannot open USERS.DAT: changed as it was checked, not followed; the BBS may have been replacing it: "
     "run again",
     usersBehindALink,
     swappedAtEveryLook()},
    {"LASTCALL.DAT not found",
     Callers,
     {},
     1,
     replaced(NotFoundByCallers, "{name}", "LASTCALL.DAT"),
     removing("LASTCALL.DAT")},
    {"USERS.DAT not found", Callers, {}, 1, replaced(NotFoundByCallers, "{name}", "USERS.DAT"), removing("USERS.DAT")},
    {"CONFIG.CF0 not found",
     Callers,
     {},
     1,
     replaced(NotFoundByCallers, "{name}", "CONFIG.CF0"),
     removing("CONFIG.CF0")},
    {"BBS.DAT not found", Callers, {}, 1, replaced(NotFoundByCallers, "{name}", "BBS.DAT"), removing("BBS.DAT")},
    {"USERS.DAT not found",
     TopLists,
     {},
     1,
     replaced(NotFoundByTopLists, "{name}", "USERS.DAT"),
     removing("USERS.DAT")},
    {"BBS.DAT not found", TopLists, {}, 1, replaced(NotFoundByTopLists, "{name}", "BBS.DAT"), removing("BBS.DAT")},
    {"a read-only LASTCALL.DAT",
     Callers,
     {},
     1,
     replaced(ReadOnlyAttribute, "{name}", "LASTCALL.DAT"),
     readOnly("LASTCALL.DAT")},
    {"a read-only USERS.DAT",
     AllPrograms,
     {},
     1,
     replaced(ReadOnlyAttribute, "{name}", "USERS.DAT"),
     readOnly("USERS.DAT")},
    {"a read-only BBS.DAT", AllPrograms, {}, 1, replaced(ReadOnlyAttribute, "{name}", "BBS.DAT"), readOnly("BBS.DAT")},
    {"a board the account may only read",
     AllPrograms,
     {},
     1,
     "{program}: cannot open {data} for reading and writing: Permission denied; run as the board's owner, or with "
     "--read-only where the account may only read it",
     nothing,
     "",
     0,
     true},
    {"a board the account may not read, with --read-only",
     AllPrograms,
     {"COUNT", "--read-only"},
     1,
     "{program}: cannot open {data}: Permission denied; run as the board's owner",
     [](const TempDir& dir, const std::string&) {
         // Mode 0600 leaves the files to their owner, and runEnding gives them to root afterwards,
         // so the account that runs the program cannot read them even with --read-only.
         for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
             ASSERT_EQ(chmod(dir.file(name).c_str(), 0600), 0);
     },
     "",
     0,
     true},
    // The second opening of LASTCALL.DAT is the count's, the third the walk's.
    {"LASTCALL.DAT gone before the count",
     Callers,
     {},
     103,
     "callers: cannot read LASTCALL.DAT: it could not be opened again (No such file or directory); the BBS may have "
     "changed it meanwhile: run again",
     nothing,
     "open:LASTCALL.DAT:2:fail:2"},
    {"LASTCALL.DAT gone before the walk",
     Callers,
     {},
     1,
     "callers: cannot open LASTCALL.DAT again for the walk: No such file or directory; the BBS may have changed it "
     "meanwhile: run again",
     nothing,
     "open:LASTCALL.DAT:3:fail:2"},
    {"USERS.DAT gone before the ranking",
     TopLists,
     {},
     103,
     "{program}: cannot read USERS.DAT: it could not be opened again (No such file or directory); the BBS may have "
     "changed it meanwhile: run again",
     nothing,
     "open:USERS.DAT:2:fail:2"},
    // Only BBS.DAT's first record is read: what follows it is never looked at.
    {"a short BBS.DAT",
     AllPrograms,
     {},
     100,
     "{program}: BBS.DAT is shorter than one 241-byte record: it holds 240 bytes; the BBS may have been writing it: "
     "run again",
     sizedTo("BBS.DAT", 240)},
    {"a BBS.DAT of a record and more", AllPrograms, {}, 0, "", sizedTo("BBS.DAT", 541)},
    {"a BBS.DAT of a record and more cut as it is read",
     AllPrograms,
     {},
     100,
     "{program}: BBS.DAT grew shorter as it was read; the BBS may have been writing it: run again",
     sizedTo("BBS.DAT", 541),
     "read:BBS.DAT:1:truncate:100:BBS.DAT"},
    // USERS.DAT is read whole, by every program.
    {"a USERS.DAT shorter than a record",
     AllPrograms,
     {},
     100,
     "{program}: USERS.DAT is shorter than one 364-byte record: it holds 100 bytes; the BBS may have been writing it: "
     "run again",
     sizedTo("USERS.DAT", 100)},
    {"a USERS.DAT that ends in a partial record",
     AllPrograms,
     {},
     100,
     "{program}: USERS.DAT ends in the middle of a record: its 738 bytes are not a whole number of 364-byte records; "
     "the BBS may have been writing it: run again",
     sizedTo("USERS.DAT", 2 * 364 + 10)},
    {"an empty BBS.DAT",
     AllPrograms,
     {},
     100,
     "{program}: BBS.DAT is empty: it holds no record of 241 bytes",
     sizedTo("BBS.DAT", 0)},
    {"a missing directory",
     AllPrograms,
     {"COUNT", "--output=NODIR/TODAY.ans"},
     3,
     "{program}: cannot create NODIR/TODAY.ans: No such file or directory"},
    {"a missing directory after the cut",
     Callers,
     {"3", "NODIR/TODAY"},
     3,
     "callers: cannot create NODIR/TODAY.: No such file or directory; the name was cut to 12 characters as DOS "
     "cuts it, give the whole path with --output"},
    // Three standard streams and the data files opened before the bulletin.
    {"no file handle left", Callers, {}, 4, "callers: cannot create Vovazer.Ans: Too many open files", nothing, "", 4},
    {"no file handle left",
     TopLists,
     {},
     4,
     "{program}: cannot create {bulletin}: Too many open files",
     nothing,
     "",
     5},
    {"a directory for the bulletin",
     AllPrograms,
     {},
     5,
     "{program}: cannot create {bulletin}: Is a directory",
     [](const TempDir& dir, const std::string& bulletin) { ASSERT_EQ(mkdir(dir.file(bulletin).c_str(), 0755), 0); }},
    {"a read-only bulletin",
     AllPrograms,
     {},
     5,
     "{program}: cannot create {bulletin}: the file there is read-only",
     [](const TempDir& dir, const std::string& bulletin) {
         // An older bulletin is written first, because what is refused here is replacing a
         // read-only file, not creating one.
         testsupport::writeFile(dir.file(bulletin), "old\r\n");
         ASSERT_EQ(chmod(dir.file(bulletin).c_str(), 0444), 0);
     }},
    {"a data file for the bulletin",
     AllPrograms,
     {"COUNT", "--output=BBS.DAT"},
     5,
     "{program}: cannot replace BBS.DAT: it is a data file of the run, never replaced"},
    {"a full disk",
     AllPrograms,
     {},
     101,
     "{program}: cannot write {bulletin}: No space left on device",
     nothing,
     "write:[#.]*:1:fail:28"},
    {"a failing disk",
     AllPrograms,
     {},
     101,
     "{program}: cannot write {bulletin}: Input/output error",
     nothing,
     "fsync:[#.]*:1:fail:5"},
    {"Ctrl-C",
     AllPrograms,
     {},
     255,
     "{program}: interrupted (Ctrl-C) before the bulletin took its place; the old one is kept",
     nothing,
     "read:BBS.DAT:1:signal:2"},
    {"an unknown option",
     AllPrograms,
     {"COUNT", "--frobnicate"},
     64,
     "{program}: unknown option --frobnicate ({program} --help lists the options)"},
    {"a name the cut changed",
     Callers,
     {"3", "LONGERNAME"},
     0,
     "callers: the name was cut to 12 characters as DOS cuts it: wrote LONGERNAME.a; give --output=PATH for a "
     "longer name"},
    {"a run that writes its bulletin", AllPrograms, {}, 0, ""},
};

// The ways a run can show its console: standard error going to a file or pipe, standard error on a
// terminal, and --quiet. The final words must be the same in all three.
enum class Form { Log, Terminal, Quiet };

// Runs one program on a board that is already prepared. The steps for the other account change
// owners and add a file to the directory, so they come after the row's own preparation and need
// root.
testsupport::RunResult runEnding(const Ending& ending, const std::string& program, Form form, TempDir& dir) {
    std::vector<std::string> arguments = withCount(program, ending.arguments);
    // The option goes in front, so it is tried before the count, and rows need not mention it.
    if (form == Form::Quiet) arguments.insert(arguments.begin(), "--quiet");
    testsupport::RunOptions options = testsupport::optionsIn(dir.path, arguments);
    options.faults = ending.faults;
    options.errorOnTerminal = form == Form::Terminal;
    // Lowers the number of files the program may hold open. With 4, callers has its three standard
    // streams and one data file, and the bulletin finds no handle left.
    if (ending.handles != 0) options.limits.push_back({RLIMIT_NOFILE, ending.handles});
    std::string path = testsupport::programPath(program);
    if (ending.readOnlyAccount) {
        // The program is run from a copy in the board's directory, which the other account can
        // reach; the place where the programs were built may be closed to it.
        path = testsupport::programCopiedInto(dir, program);
        options.user = testsupport::unprivilegedUser(dir);
        // Owner and group 0 are root's, so the account is left with the rights that the mode gives
        // to others. EXPECT is used because an ASSERT may stand only in a function that returns
        // nothing, and this one returns the result.
        for (const char* name : {"LASTCALL.DAT", "USERS.DAT", "CONFIG.CF0", "BBS.DAT"})
            EXPECT_EQ(chown(dir.file(name).c_str(), 0, 0), 0);
    }
    return testsupport::run(path, options);
}

// "{notfound:NAME}" stands for the words of a data file not found, as the
// program says them.
std::string withNotFoundWords(std::string words, const std::string& program) {
    // With "{notfound:USERS.DAT}; ..." the mark is 10 characters long and the closing brace stands
    // at 19, so the name is the 19 - 0 - 10 = 9 characters between, and 20 characters are
    // replaced, brace included. Words without the mark come back unchanged; one mark is resolved,
    // which is what the rows use.
    const std::string mark = "{notfound:";
    std::size_t at = words.find(mark);
    if (at == std::string::npos) return words;
    std::size_t end = words.find('}', at);
    std::string name = words.substr(at + mark.size(), end - at - mark.size());
    words.replace(at, end + 1 - at,
                  replaced(program == "callers" ? NotFoundByCallers : NotFoundByTopLists, "{name}", name));
    return words;
}

// Every program of the row, in every form, on a board of three callers.
void checkEnding(const Ending& ending, const std::string& placeholder = "", const std::string& value = "") {
    // Each combination of program and form gets a new board, since a run may leave a bulletin and
    // a preparation may remove or replace files.
    for (const std::string& program : ending.programs) {
        for (Form form : {Form::Log, Form::Terminal, Form::Quiet}) {
            SCOPED_TRACE(program + ", " + ending.title +
                         (form == Form::Log        ? ""
                          : form == Form::Terminal ? ", on a terminal"
                                                   : ", --quiet"));
            // The directory must be open to other accounts where one of them is to run the program
            // in it.
            TempDir dir(ending.readOnlyAccount ? testsupport::Reach::OtherAccounts : testsupport::Reach::ThisAccount);
            callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
            std::string bulletin = bulletinOf(program);
            // After the board is written, because preparations remove, cut or swap the files that
            // writeBoard has just made.
            ending.prepare(dir, bulletin);
            testsupport::RunResult result = runEnding(ending, program, form, dir);
            EXPECT_EQ(result.exitCode, ending.exitCode) << result.standardError;
            // This comes first: the sentence it puts in still holds {program} and {dir}, which the
            // next steps fill. Done later, those marks would remain in the expected words.
            std::string words = withNotFoundWords(ending.words, program);
            words = replaced(replaced(words, "{program}", program), "{bulletin}", bulletin);
            // The data file that a refused opening names is the first one the program opens, and
            // that differs: LASTCALL.DAT for callers, USERS.DAT for the top lists.
            words = replaced(replaced(words, "{dir}", dir.path), "{data}",
                             program == "callers" ? "LASTCALL.DAT" : "USERS.DAT");
            // Asked for by rows whose words depend on the machine, such as {owner}. The check also
            // keeps an empty mark away from replaced, which would not end on it.
            if (!placeholder.empty()) words = replaced(words, placeholder, value);
            EXPECT_EQ(result.words, words);
            // Codes from 2 on come with a stop line on standard output, apart from 64 for a wrong
            // option and 255 for Ctrl-C. So 3, 5 and 103 are checked for one, while 0 and 1 are
            // not.
            bool runtimeError = ending.exitCode >= 2 && ending.exitCode != 64 && ending.exitCode != 255;
            if (runtimeError) {
                EXPECT_TRUE(testsupport::isStopLine(result.standardOutput, ending.exitCode));
            }
        }
    }
}

TEST(FailureInWords, EveryEndingSaysWhatFailedAfterTheConsole) {
    for (const Ending& ending : Endings) {
        // Skips the single row and not the test, so an ordinary account still tries the rest of
        // the table.
        if (ending.readOnlyAccount && geteuid() != 0) continue;  // only root can run as such an account
        checkEnding(ending);
    }
}

// Run as root, a data file that is a link of another account is not
// followed, and the words name that account ({owner}).
std::function<void(const TempDir&, const std::string&)> usersLinkOfAnotherAccount(mode_t directoryMode) {
    // The mode is handed in because it decides which rule refuses the link: 01777 is a sticky
    // directory that all may write to, 0755 is neither.
    return [directoryMode](const TempDir& dir, const std::string& bulletin) {
        usersBehindALink(dir, bulletin);
        // lchown changes the link itself, where chown would follow it to users.real. The file
        // behind the link keeps its owner, which is what makes the link lead to something the
        // other account does not own.
        ASSERT_EQ(lchown(dir.file("USERS.DAT").c_str(), testsupport::OtherAccount, testsupport::OtherAccount), 0);
        ASSERT_EQ(chmod(dir.path.c_str(), directoryMode), 0);
    };
}

// Kept out of Endings because the whole group needs root, and because {owner} must be filled with
// the account's name as this machine knows it.
const Ending LinksOfOtherAccounts[] = {
    {"a link of another account in a sticky directory",
     AllPrograms,
     {},
     1,
     "{program}: cannot open USERS.DAT: a link that belongs to another account, {owner}, in a sticky directory open "
     "to all: not followed",
     usersLinkOfAnotherAccount(01777)},
    {"a link of another account to root's file",
     AllPrograms,
     {},
     1,
     "{program}: cannot open USERS.DAT: a link that belongs to another account, {owner}, and leads to what that "
     "account does not own: not followed",
     usersLinkOfAnotherAccount(0755)},
};

// What stands under a data file's name where the lookup went (here EVL's
// directory) is told there, not only in the working directory.
TEST(FailureInWords, WhatStandsInADataFilesPlaceIsToldWhereTheLookupWent) {
    // The program is started in an empty directory while EVL points to a board in which USERS.DAT
    // is a directory. The lookup thus passes the working directory without finding anything and
    // meets the obstacle at the place EVL names.
    TempDir dir;
    const std::string board = dir.file("board");
    ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
    callerstest::writeBoard(board, callerstest::boardOfRemoteCallers(2));
    ASSERT_EQ(unlink((board + "/USERS.DAT").c_str()), 0);
    ASSERT_EQ(mkdir((board + "/USERS.DAT").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("here").c_str(), 0755), 0);
    // The board is complete but for USERS.DAT, so the other data files are found through EVL and
    // the failure must be about this one.
    testsupport::RunResult result =
        testsupport::runIn(dir.file("here"), "callers", {"2", "TODAY"}, [&](testsupport::RunOptions& options) {
            options.environment = {{"EVL", board}};
        });
    EXPECT_EQ(result.exitCode, 1);
    // Two directories appear: the sentence about the lookup tells the working directory, and the
    // part after the last semicolon tells the board's, where the obstacle is.
    EXPECT_EQ(result.words,
              "callers: USERS.DAT not found in . (" + dir.file("here") +
                  "), PATH or EVL; run callers in the board's directory, or set EVL to it; USERS.DAT in " + board +
                  " is a directory");
    // A run that ends because a data file is missing must not leave a bulletin behind, here the
    // one TODAY would have named.
    EXPECT_FALSE(testsupport::fileExists(dir.file("here/TODAY.ans")));
}

TEST(FailureInWords, ALinkOfAnotherAccountNamesItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another account and run as root";
    // accountNamed turns the account's number into the text that the program is expected to print
    // for it, so the test does not depend on the machine's list of users.
    for (const Ending& ending : LinksOfOtherAccounts)
        checkEnding(ending, "{owner}", testsupport::accountNamed(testsupport::OtherAccount));
}

// A create that the directory refuses names the directory as well as the
// file: as the sysop gave it where the name has one, and as the system
// tells its path where the name is bare.
TEST(FailureInWords, ACreateTheDirectoryRefusesNamesTheDirectory) {
    // named is the bulletin as the words must give it, and inShown tells which directory is
    // closed: the subdirectory shown, or the board's own.
    struct RefusedCase {
        const char* program;
        std::vector<std::string> arguments;
        const char* named;
        bool inShown;
    };
    // The first bulletin has a directory in its name, which the words must repeat as typed. The
    // second is a bare default name, for which the program has to find out the directory's path
    // itself.
    const RefusedCase cases[] = {
        {"callers", {"3", "--output=shown/TODAY.ans"}, "shown/TODAY.ans", true},
        {"zirmal", {"3"}, "ZIRMAL.ANS", false},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir(testsupport::Reach::OtherAccounts);
        callerstest::writeBoard(dir, callerstest::boardOfRemoteCallers(3));
        ASSERT_EQ(mkdir(dir.file("shown").c_str(), 0755), 0);
        testsupport::RunOptions options = testsupport::optionsIn(dir.path, c.arguments);
        std::string program = testsupport::programPath(c.program);
        // Root may write any directory: the run is an ordinary account's.
        if (geteuid() == 0) {
            // Copying the program adds a file to the board's directory, so it has to happen before
            // that directory is closed to writing below.
            program = testsupport::programCopiedInto(dir, c.program);
            options.user = testsupport::unprivilegedUser(dir);
        }
        std::string refusing = c.inShown ? dir.file("shown") : dir.path;
        // Mode 0555 still lets the account enter and read, so the data files are found and the run
        // gets as far as creating the bulletin. Only then is it refused.
        ASSERT_EQ(chmod(refusing.c_str(), 0555), 0);
        testsupport::RunResult result = testsupport::run(program, options);
        // Gives the owner write permission back at once, before the checks, since entries cannot
        // be removed from a directory without it and the temporary directory has to be cleared.
        chmod(refusing.c_str(), 0755);
        // 5 is the code for a refusal; a directory that does not exist gives 3, as the rows for
        // NODIR show.
        EXPECT_EQ(result.exitCode, 5) << result.standardError;
        // canonical resolves symbolic links, because the system's path of the working directory
        // can differ from dir.path where the temporary directory lies behind a link.
        std::string directory = c.inShown ? "shown" : std::filesystem::canonical(dir.path).string();
        EXPECT_EQ(result.words, std::string(c.program) + ": cannot create " + c.named +
                                    ": Permission denied: this account may not create files in " + directory);
    }
}

}  // namespace
