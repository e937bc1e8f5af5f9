#include "bbsdata/record_file.h"

#include <algorithm>

#include "ending/io_error_stop.h"
#include "ending/user_break.h"

namespace bbsdata {
namespace {

void stopUnlessOpen(const RecordFile& records, const ending::Where& where) {
    if (records.isOpen) return;
    ending::ioErrorStop(platform::dos::FileNotOpen,
                        "cannot read " + records.path + ": it could not be opened again (" + records.openFailure +
                            "); the BBS may have changed it meanwhile: run again",
                        where);
}

// A file that is not whole records, or grew shorter as it was read. The
// words follow the record the run was reading, at `recordPosition`: a file
// read for its first record only (BBS.DAT, CONFIG.CF0) is too short for it,
// whatever follows; only a run that reads every record meets a partial one
// at the end.
[[noreturn]] void stopAtPartialRecord(const RecordFile& records, std::int64_t recordPosition,
                                      const ending::Where& where) {
    auto recordSize = static_cast<std::int64_t>(records.recordSize);
    std::string size = std::to_string(recordSize);
    std::string bytes = std::to_string(records.passSize);
    constexpr std::string_view RunAgain = "; the BBS may have been writing it: run again";
    std::string words;
    if (records.passSize < 0) words = "cannot learn the size of " + records.path;
    else if (records.passSize == 0) words = records.path + " is empty: it holds no record of " + size + " bytes";
    else if (recordPosition + recordSize <= records.passSize)
        words = records.path + " grew shorter as it was read" + std::string(RunAgain);
    else if (recordPosition == 0)
        words = records.path + " is shorter than one " + size + "-byte record: it holds " + bytes + " bytes" +
                std::string(RunAgain);
    else
        words = records.path + " ends in the middle of a record: its " + bytes + " bytes are not a whole number of " +
                size + "-byte records" + std::string(RunAgain);
    ending::ioErrorStop(platform::dos::ReadPastEnd, words, where);
}

bool blockHolds(const RecordFile& records, std::int64_t position) {
    return recordInBlock(records, position).has_value();
}

// Reads the block that holds the record at `position`. A record past the
// block begins the new one; a record before it ends the new one, so that
// a walk backwards reads each block once too. The block reaches no further
// than the pass found the file, unless the record itself lies beyond.
// A pass over a big file does little between its blocks but read them:
// each block first answers a user break.
void readBlockFor(RecordFile& records, std::int64_t position, const ending::Where& where) {
    ending::answerPendingBreak();
    auto recordSize = static_cast<std::int64_t>(records.recordSize);
    auto blockSize = static_cast<std::int64_t>(BlockSize);
    std::int64_t start = position;
    if (position < records.blockStart) start = std::max<std::int64_t>(0, position + recordSize - blockSize);
    std::int64_t needed = position + recordSize - start;
    std::int64_t length = std::clamp(records.passSize - start, needed, blockSize);
    if (!records.block) records.block = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
    std::span<std::uint8_t> into(records.block.get(), static_cast<std::size_t>(length));
    std::size_t got = 0;
    if (!platform::readDataFileAt(records.file, start, into, got)) got = 0;
    records.blockStart = start;
    records.blockLength = got;
    if (!blockHolds(records, position)) stopAtPartialRecord(records, position, where);
}

RecordBytes recordAt(RecordFile& records, std::int64_t position, const ending::Where& where) {
    stopUnlessOpen(records, where);
    if (!blockHolds(records, position)) readBlockFor(records, position, where);
    records.position = position + static_cast<std::int64_t>(records.recordSize);
    auto offset = static_cast<std::size_t>(position - records.blockStart);
    return RecordBytes(records.block.get() + offset, records.recordSize);
}

void startPass(RecordFile& records) {
    records.position = 0;
    records.passStamp = records.isOpen ? platform::dataFileStamp(records.file) : platform::FileStamp{};
    // The size from the same look at the file as the stamp, when it gave one.
    std::int64_t size = -1;
    if (records.passStamp.known) size = records.passStamp.size;
    else if (records.isOpen && !platform::dataFileSize(records.file, size)) size = -1;
    records.passSize = size;
    records.blockStart = 0;
    records.blockLength = 0;
}

}  // namespace

platform::FileResult open(RecordFile& records, const std::string& path, std::size_t recordSize,
                          platform::DataFileAccess access) {
    // The file goes for another open of it: a failure to close it changes
    // nothing of what is read next.
    if (records.isOpen) (void)platform::closeDataFile(records.file);
    records.path = path;
    records.recordSize = recordSize;
    records.access = access;
    platform::FileResult opened = platform::openDataFile(path, access, records.file);
    records.isOpen = static_cast<bool>(opened);
    records.openFailure = opened.reason;
    startPass(records);
    return opened;
}

platform::FileResult reset(RecordFile& records) {
    return open(records, records.path, records.recordSize, records.access);
}

void reopen(RecordFile& records) {
    if (!reset(records)) records.isOpen = false;
}

void skipRecordsRead(RecordFile& records, std::int64_t count) {
    records.position = count * static_cast<std::int64_t>(records.recordSize);
}

bool atEndOfFile(RecordFile& records, const ending::Where& where) {
    stopUnlessOpen(records, where);
    if (records.passSize < 0) stopAtPartialRecord(records, records.position, where);
    return records.position >= records.passSize;
}

RecordBytes readRecordFromFile(RecordFile& records, const ending::Where& where) {
    return recordAt(records, records.position, where);
}

RecordBytes readRecordNumberFromFile(RecordFile& records, std::int64_t recordNumber, const ending::Where& where) {
    stopUnlessOpen(records, where);
    if (recordNumber < 1) stopAtPartialRecord(records, 0, where);
    return recordAt(records, (recordNumber - 1) * static_cast<std::int64_t>(records.recordSize), where);
}

void read(RecordFile& records, BbsStatsRecord& record, const ending::Where& where) {
    record = decodeBbsStatsRecord(readRecord(records, where));
}

std::int64_t countRecords(RecordFile& records, EmptyFile empty, const ending::Where& where) {
    stopUnlessOpen(records, where);
    std::int64_t remaining = records.passSize - records.position;
    if (records.passSize < 0 || remaining < 0) stopAtPartialRecord(records, records.position, where);
    auto recordSize = static_cast<std::int64_t>(records.recordSize);
    std::int64_t count = remaining / recordSize;
    if (remaining % recordSize != 0 || (count == 0 && empty == EmptyFile::StopsTheRun))
        stopAtPartialRecord(records, records.position + count * recordSize, where);
    records.position += count * recordSize;
    return count;
}

platform::FileResult close(RecordFile& records, const ending::Where& where) {
    stopUnlessOpen(records, where);
    records.isOpen = false;
    platform::FileResult closed = platform::closeDataFile(records.file);
    if (!closed) closed.reason = "cannot close " + records.path + ": " + closed.reason;
    return closed;
}

platform::FileIdentity identityOf(const RecordFile& records) {
    if (!records.isOpen) return {};
    return platform::dataFileIdentity(records.file);
}

}  // namespace bbsdata
