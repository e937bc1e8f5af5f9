#include "bulletin/bulletin.h"

#include "bbsdata/io_error_stop.h"
#include "text/plain_text.h"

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

// The companion replaces neither a data file nor the bulletin itself.
void createCompanion(Bulletin& bulletin, const std::string& name,
                     const std::vector<platform::FileIdentity>& neverReplaced, const bbsdata::Where& where) {
    bulletin.companion.emplace();
    platform::FileResult created = createBulletinFile(*bulletin.companion, name, neverReplaced);
    if (!created) bbsdata::ioErrorStop(created.errorNumber, where);
    if (replaceOneFile(*bulletin.companion, bulletin.file)) bbsdata::ioErrorStop(platform::dos::AccessDenied, where);
}

bool isUpperCase(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string companionNameFor(const std::string& bulletinName) {
    std::string directory = platform::directoryPrefixOf(bulletinName);
    std::string name = bulletinName.substr(directory.size());
    std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    // Each letter takes the case of the letter in its place, or of the last
    // one where the extension is shorter.
    std::string companion = "asc";
    for (std::size_t at = 0; at < companion.size() && !extension.empty(); ++at) {
        char model = at < extension.size() ? extension[at] : extension.back();
        if (isUpperCase(model)) companion[at] = static_cast<char>(companion[at] - 'a' + 'A');
    }
    return directory + stem + "." + companion;
}

BulletinNames bulletinNames(const std::string& bulletin, const options::SysopOptions& options) {
    BulletinNames names{bulletin, std::nullopt};
    if (options.ascii) names.companion = options.asciiPath.value_or(companionNameFor(bulletin));
    return names;
}

void createBulletin(Bulletin& bulletin, const BulletinNames& names, DataFiles dataFiles,
                    const options::ExclusionList& excluded, const bbsdata::Where& where) {
    std::vector<platform::FileIdentity> neverReplaced = filesNeverReplaced(dataFiles, excluded);
    if (platform::FileResult created = createBulletinFile(bulletin.file, names.bulletin, neverReplaced); !created)
        bbsdata::ioErrorStop(created.errorNumber, where);
    if (names.companion) createCompanion(bulletin, *names.companion, neverReplaced, where);
}

void writeBulletin(Bulletin& bulletin, std::string_view bytes, const bbsdata::Where& where) {
    if (bulletin.companion) bulletin.written.append(bytes);
    if (platform::FileResult written = writeBulletinFile(bulletin.file, bytes); !written)
        bbsdata::ioErrorStop(written.errorNumber, where);
}

void closeBulletin(Bulletin& bulletin, DataFiles dataFiles, const options::ExclusionList& excluded,
                   const bbsdata::Where& where) {
    std::vector<BulletinFile*> files = {&bulletin.file};
    if (bulletin.companion) {
        std::string plainText = text::plainTextOf(bulletin.written);
        if (platform::FileResult written = writeBulletinFile(*bulletin.companion, plainText); !written)
            bbsdata::ioErrorStop(written.errorNumber, where);
        files.push_back(&*bulletin.companion);
    }
    platform::FileResult completed = completeBulletinFiles(files, filesNeverReplaced(dataFiles, excluded));
    if (!completed) bbsdata::ioErrorStop(completed.errorNumber, where);
}

}  // namespace bulletin
