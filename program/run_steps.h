// What the bulletin programs' runs share, step by step: the process and the
// console set up, the exclusion lists read before anything is shown, a
// console line, and the end of a run with every file of it closed. Each
// program's main is a line over these; its run is its own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "ending/io_error_stop.h"
#include "options/exclusions.h"

namespace program {

// The program's name for its failures in words; memory that cannot be had
// takes the stop from the first allocation on; then the process (missing
// standard streams, the user break, the signals) and the console's form.
// The program's words, options among them.
std::vector<std::string> startBulletinProgram(std::string_view name, int argc, char** argv);

// Why a data file found at `path` could not be opened, in words a sysop can
// act on, the advice fitting what refused it: the read-only attribute with
// the option that accepts it, the account's rights, a file the BBS changed
// as it was checked or since it was found; otherwise the system's own
// words.
std::string cannotOpenWords(const std::string& path, const platform::FileResult& result,
                            platform::DataFileAccess access);

// For the words of a data file not found: what stands under its name
// instead at the first of `places` (the paths the lookup tried, in its
// order) that holds anything ("; USERS.DAT in /bbs is a directory"), or
// nothing.
std::string whatIsThereInsteadWords(const std::vector<std::string>& places);

// A list that cannot be read ends the run with its line before anything is
// shown (exit code 1); a stop meanwhile is answered as at every step.
void readExclusionLists(const std::vector<std::string>& files, options::ExclusionList& excluded);

void writeLine(std::string_view text);

// The bulletin takes its place while every file of the run is still open,
// so that a data file the BBS replaced meanwhile cannot lend its identity
// to another file; then the data files and the lists close.
void closeEverything(bulletin::Bulletin& bulletin, std::initializer_list<bbsdata::RecordFile*> dataFiles,
                     options::ExclusionList& excluded, const ending::Where& where = ending::Where::current());

}  // namespace program
