// The reader of one data file: whole records, one after the other, from a
// file that the BBS may be writing at the same time. Only `open` and `reset`
// report a failure; everything else that goes wrong takes the I/O-error stop
// at the caller's place.
//
// A pass over the file is an `open` or `reset` and the reads up to the next
// `reset`. A pass takes the file's size once, at its start, and reads the
// file in blocks of BlockSize bytes, not one system call per record. On a
// file that does not change this gives exactly the records and the stops of
// reading record by record; a file cut during a pass still stops the read
// that finds the record missing (100).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bbsdata/byte_reader.h"
#include "bbsdata/records.h"
#include "ending/io_error_stop.h"
#include "platform/files.h"

namespace bbsdata {

// Blocks of this size read a cached file as fast as any larger ones do, in
// few calls. No record size divides it: a record cut by the end of a block
// is read again whole at the start of the next.
constexpr std::size_t BlockSize = 128 * 1024;

struct RecordFile {
    std::string path;
    std::size_t recordSize = 0;
    platform::DataFileAccess access = platform::DataFileAccess::ReadWrite;  // what `open` asks of the file
    bool isOpen = false;
    std::int64_t position = 0;      // in bytes
    std::int64_t passSize = -1;     // the file's size when the pass began; -1 when it could not be learnt
    platform::FileStamp passStamp;  // the file when the pass began
    platform::DataFile file;
    std::string openFailure;  // why the last open failed, for the stop of a read after it
    // The bytes read last, from blockStart on; emptied at the start of a pass.
    // Made on the first read and never cleared: only what is read is touched.
    std::unique_ptr<std::uint8_t[]> block;
    std::int64_t blockStart = 0;
    std::size_t blockLength = 0;
};

// Opens an existing file, read position 0, and starts a pass. The file is
// checked as an open for reading and writing would check it (`access`
// ReadWrite: a file marked read-only is refused like one that does not
// exist), or only for reading, and then only read.
platform::FileResult open(RecordFile& records, const std::string& path, std::size_t recordSize,
                          platform::DataFileAccess access = platform::DataFileAccess::ReadWrite);
// Closes the file if open and opens the same path again as `open` did.
platform::FileResult reset(RecordFile& records);

// A reset whose failure is not answered where it happens: the file is then
// closed, and the next read or atEnd takes the stop with 103.
void reopen(RecordFile& records);

// Moves the read position past the first `count` records of the pass, as
// reading them would leave it, for a pass that has their contents already.
void skipRecordsRead(RecordFile& records, std::int64_t count);

// The record at byte `position` if the block read last holds it whole.
inline std::optional<RecordBytes> recordInBlock(const RecordFile& records, std::int64_t position) {
    if (!records.isOpen) return std::nullopt;
    auto recordSize = static_cast<std::int64_t>(records.recordSize);
    std::int64_t offset = position - records.blockStart;
    if (offset < 0 || offset + recordSize > static_cast<std::int64_t>(records.blockLength)) return std::nullopt;
    return RecordBytes(records.block.get() + offset, records.recordSize);
}

// The reads below take a record that the block read last holds without a
// call: a pass over a big board reads a million of them that way, and the
// block from the file only every few hundred. A pending user break is
// answered before each block is read.
bool atEndOfFile(RecordFile& records, const ending::Where& where);
RecordBytes readRecordFromFile(RecordFile& records, const ending::Where& where);
RecordBytes readRecordNumberFromFile(RecordFile& records, std::int64_t recordNumber, const ending::Where& where);

// True when the read position is at or past the file's size as the pass
// found it.
inline bool atEnd(RecordFile& records, const ending::Where& where = ending::Where::current()) {
    if (records.isOpen && records.passSize >= 0) return records.position >= records.passSize;
    return atEndOfFile(records, where);
}

// The bytes of the next record, valid until the next read of the file; fewer
// bytes than a whole record stop the run (100).
inline RecordBytes readRecord(RecordFile& records, const ending::Where& where = ending::Where::current()) {
    if (std::optional<RecordBytes> buffered = recordInBlock(records, records.position)) {
        records.position += static_cast<std::int64_t>(records.recordSize);
        return *buffered;
    }
    return readRecordFromFile(records, where);
}

// Record `recordNumber` if it lies whole in the block read last, for a walk
// that looks ahead without reading anything; nothing otherwise.
inline std::optional<RecordBytes> bufferedRecord(const RecordFile& records, std::int64_t recordNumber) {
    if (recordNumber < 1) return std::nullopt;
    return recordInBlock(records, (recordNumber - 1) * static_cast<std::int64_t>(records.recordSize));
}

// Which block of the file the bytes in hand are: records taken while it
// stays the same came from one read of the file.
inline std::int64_t blockInHand(const RecordFile& records) { return records.blockStart; }

// The whole records the file held when its pass began (0 when its size
// could not be learnt).
inline std::int64_t recordsInPass(const RecordFile& records) {
    return records.passSize < 0 ? 0 : records.passSize / static_cast<std::int64_t>(records.recordSize);
}
// Whether the file held exactly `count` whole records, and no byte more,
// when its pass began.
inline bool passHoldsExactly(const RecordFile& records, std::int64_t count) {
    return records.passSize == count * static_cast<std::int64_t>(records.recordSize);
}

// Record `recordNumber` (from 1) read directly, as reading records 1 to that
// number one after the other would leave it; the position follows it. Going
// backwards through the file costs no more than going forwards.
inline RecordBytes readRecordNumber(RecordFile& records, std::int64_t recordNumber,
                                    const ending::Where& where = ending::Where::current()) {
    if (std::optional<RecordBytes> buffered = bufferedRecord(records, recordNumber)) {
        records.position = recordNumber * static_cast<std::int64_t>(records.recordSize);
        return *buffered;
    }
    return readRecordNumberFromFile(records, recordNumber, where);
}

// The next record, decoded.
void read(RecordFile& records, BbsStatsRecord& record, const ending::Where& where = ending::Where::current());

enum class EmptyFile { HoldsNoRecords, StopsTheRun };

// The number of whole records from the read position on, as reading them one
// after the other until atEnd would find it, and the position after them. A
// partial last record stops the run (100) as its read would; so does an
// empty file when the loop reads before it tests.
std::int64_t countRecords(RecordFile& records, EmptyFile empty, const ending::Where& where = ending::Where::current());

// Closes the file; one not open takes the stop with 103. A file read only
// loses nothing when its close fails: the failure is the caller's to say.
platform::FileResult close(RecordFile& records, const ending::Where& where = ending::Where::current());

platform::FileIdentity identityOf(const RecordFile& records);

}  // namespace bbsdata
