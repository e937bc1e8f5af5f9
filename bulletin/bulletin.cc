#include "bulletin/bulletin.h"

#include "ending/io_error_stop.h"
#include "ending/user_break.h"

namespace bulletin {
namespace {

// The files of the run as they are open now: a file still open keeps its
// identity, which no new file can take meanwhile.
std::vector<platform::FileIdentity> filesNeverReplaced(DataFiles dataFiles, const options::ExclusionList& excluded) {
    std::vector<platform::FileIdentity> identities;
    for (const bbsdata::RecordFile* dataFile : dataFiles) identities.push_back(bbsdata::identityOf(*dataFile));
    for (platform::DataFile list : excluded.files) identities.push_back(platform::dataFileIdentity(list));
    return identities;
}

// The stop, with the failure's own words.
[[noreturn]] void stopFor(const platform::FileResult& failure, const ending::Where& where) {
    ending::ioErrorStop(failure.errorNumber, failure.reason, where);
}

// A bulletin whose name the cut made, which cannot be created: most likely
// the cut is to blame.
[[noreturn]] void stopForCutName(const platform::FileResult& failure, const ending::Where& where) {
    ending::ioErrorStop(
        failure.errorNumber,
        failure.reason + "; the name was cut to 12 characters as DOS cuts it, give the whole path with --output",
        where);
}

// A companion replaces neither a data file nor the bulletin, nor the other
// companion.
void createCompanion(std::optional<BulletinFile>& companion, const std::string& name,
                     const std::vector<const BulletinFile*>& others,
                     const std::vector<platform::FileIdentity>& neverReplaced, const ending::Where& where) {
    companion.emplace();
    platform::FileResult created = createBulletinFile(*companion, name, neverReplaced);
    if (!created) stopFor(created, where);
    for (const BulletinFile* other : others)
        if (replaceOneFile(*companion, *other))
            ending::ioErrorStop(platform::dos::AccessDenied,
                                "cannot create " + name + ": it is the file of " + other->name + " too", where);
}

// The companions' texts go to their files in blocks of this size.
constexpr std::size_t CompanionBlock = 256 * 1024;

void writeCompanion(std::optional<BulletinFile>& companion, std::string& text, std::size_t atLeast,
                    const ending::Where& where) {
    if (!companion || text.size() < atLeast) return;
    ending::answerPendingBreak();
    if (platform::FileResult written = writeBulletinFile(*companion, text); !written) stopFor(written, where);
    text.clear();
}

// Each row that has left the screen's window, into the companions' texts,
// and each text to its file once it makes a block: the bulletin's end lets
// ten thousand rows go at once, which would otherwise all be held. A row
// takes microseconds: each answers a user break first.
void takeFinishedRows(Bulletin& bulletin, const ending::Where& where) {
    CompanionTexts& texts = bulletin.texts;
    while (const text::AnsiRow* row = text::takeFinishedRow(texts.screen)) {
        ending::answerPendingBreak();
        if (bulletin.companion) text::appendPlainRow(texts.plainText, texts.plainRows, *row);
        if (bulletin.page) text::appendPageRow(texts.pageText, texts.pageRows, *row);
        writeCompanion(bulletin.companion, texts.plainText, CompanionBlock, where);
        writeCompanion(bulletin.page, texts.pageText, CompanionBlock, where);
    }
}

void makeCompanions(Bulletin& bulletin, std::string_view bytes, const ending::Where& where) {
    if (!bulletin.companion && !bulletin.page) return;
    for (std::string_view rest = bytes; !rest.empty();) {
        rest = text::feedAnsi(bulletin.texts.screen, rest);
        takeFinishedRows(bulletin, where);
    }
}

bool isUpperCase(char c) { return c >= 'A' && c <= 'Z'; }

// The directory of a path as text without "./" and doubled separators, each
// separator written "/": "./a//b/NAME" and "a/b/NAME" lie in "a/b/", a bare
// name and "./NAME" in "".
std::string plainDirectoryText(const std::string& path) {
    const std::string directory = platform::directoryPrefixOf(path);
    std::string plain = !directory.empty() && platform::isPathSeparator(directory[0]) ? "/" : "";
    for (std::size_t start = 0; start < directory.size();) {
        std::size_t end = start;
        while (end < directory.size() && !platform::isPathSeparator(directory[end])) ++end;
        std::string_view part = std::string_view(directory).substr(start, end - start);
        // A drive's "C:" without a separator after it stays as it is.
        if (!part.empty() && part != ".") plain.append(part).append(end < directory.size() ? "/" : "");
        start = end + 1;
    }
    return plain;
}

bool namesOfOneFile(const std::string& a, const std::string& b) {
    if (!platform::equalIgnoringAsciiCase(platform::nameOf(a), platform::nameOf(b))) return false;
    if (plainDirectoryText(a) == plainDirectoryText(b)) return true;
    return platform::sameFile(platform::directoryIdentity(platform::directoryOf(a)),
                              platform::directoryIdentity(platform::directoryOf(b)));
}

// A file of the run as a usage error names it.
struct NamedFile {
    std::string option;  // that gives it a name of its own; empty for the bulletin
    std::string name;
};

std::string shownName(const NamedFile& file) {
    return (file.option.empty() ? std::string("the bulletin") : file.option + "'s file") + " " + file.name;
}

}  // namespace

std::string companionNameFor(const std::string& bulletinName, std::string_view extension) {
    std::string directory = platform::directoryPrefixOf(bulletinName);
    std::string name = bulletinName.substr(directory.size());
    std::size_t dot = name.rfind('.');
    std::string model = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // Each letter takes the case of the letter in its place, or of the last
    // one where the extension is shorter.
    std::string companion(extension);
    for (std::size_t at = 0; at < companion.size() && !model.empty(); ++at) {
        char letter = at < model.size() ? model[at] : model.back();
        if (isUpperCase(letter)) companion[at] = static_cast<char>(companion[at] - 'a' + 'A');
    }
    return directory + stem + "." + companion;
}

BulletinNames bulletinNames(const std::string& bulletin, const options::SysopOptions& options,
                            std::string_view pageTitle) {
    BulletinNames names{bulletin, false, std::nullopt, std::nullopt, std::string(pageTitle)};
    if (options.ascii) names.companion = options.asciiPath.value_or(companionNameFor(bulletin, "asc"));
    if (options.html) names.page = options.htmlPath.value_or(companionNameFor(bulletin, "htm"));
    return names;
}

void refuseNamesOfOneFile(std::string_view programName, const BulletinNames& names) {
    std::vector<NamedFile> files = {{"", names.bulletin}};
    if (names.companion) files.push_back({"--ascii", *names.companion});
    if (names.page) files.push_back({"--html", *names.page});
    for (std::size_t later = 1; later < files.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (namesOfOneFile(files[earlier].name, files[later].name))
                options::endWithUsageError(programName, shownName(files[later]) + " is " + shownName(files[earlier]) +
                                                            ": give " + files[later].option + "=PATH another name");
}

void createBulletin(Bulletin& bulletin, const BulletinNames& names,
                    std::initializer_list<const bbsdata::RecordFile*> dataFiles, const options::ExclusionList& excluded,
                    const ending::Where& where) {
    std::vector<platform::FileIdentity> neverReplaced =
        filesNeverReplaced(DataFiles(dataFiles.begin(), dataFiles.size()), excluded);
    if (platform::FileResult created = createBulletinFile(bulletin.file, names.bulletin, neverReplaced); !created) {
        if (names.nameCut) stopForCutName(created, where);
        stopFor(created, where);
    }
    if (names.companion) createCompanion(bulletin.companion, *names.companion, {&bulletin.file}, neverReplaced, where);
    if (names.page) {
        std::vector<const BulletinFile*> others = {&bulletin.file};
        if (bulletin.companion) others.push_back(&*bulletin.companion);
        createCompanion(bulletin.page, *names.page, others, neverReplaced, where);
        bulletin.texts.pageText = text::htmlPageStart(names.pageTitle);
    }
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const ending::Where& where) {
    ending::answerPendingBreak();
    if (platform::FileResult written = writeBulletinFile(bulletin.file, bytes); !written) stopFor(written, where);
    makeCompanions(bulletin, bytes, where);
}

void closeBulletin(Bulletin& bulletin, DataFiles dataFiles, const options::ExclusionList& excluded,
                   const ending::Where& where) {
    std::vector<BulletinFile*> files = {&bulletin.file};
    if (bulletin.companion || bulletin.page) {
        text::finishAnsi(bulletin.texts.screen);
        takeFinishedRows(bulletin, where);
        if (bulletin.page) bulletin.texts.pageText += text::htmlPageEnd();
        writeCompanion(bulletin.companion, bulletin.texts.plainText, 0, where);
        writeCompanion(bulletin.page, bulletin.texts.pageText, 0, where);
    }
    if (bulletin.companion) files.push_back(&*bulletin.companion);
    if (bulletin.page) files.push_back(&*bulletin.page);
    platform::FileResult completed = completeBulletinFiles(files, filesNeverReplaced(dataFiles, excluded));
    if (!completed) stopFor(completed, where);
}

}  // namespace bulletin
