// The reader of one data file: whole records, one after the other, from a
// file that the BBS may be writing at the same time. Only `open` and `reset`
// report a failure; everything else that goes wrong takes the I/O-error stop
// at the caller's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/io_error_stop.h"
#include "bbsdata/records.h"
#include "platform/files.h"

namespace bbsdata {

struct RecordFile {
    std::string path;
    std::size_t recordSize = 0;
    bool isOpen = false;
    std::int64_t position = 0;  // in bytes
    platform::DataFile file;
};

// Opens an existing file for reading and writing, read position 0. A file
// marked read-only is refused like one that does not exist.
[[nodiscard]] bool open(RecordFile& records, const std::string& path, std::size_t recordSize);
// Closes the file if open and opens the same path again as `open` does.
[[nodiscard]] bool reset(RecordFile& records);

// A reset whose failure is not answered where it happens: the file is then
// closed, and the next read or atEnd takes the stop with 103.
void reopen(RecordFile& records);

// True when the read position is at or past the file's size as it stands now.
bool atEnd(RecordFile& records, const Where& where = Where::current());

// The next record; fewer bytes than a whole record stop the run (100).
void read(RecordFile& records, LastCallRecord& record, const Where& where = Where::current());
void read(RecordFile& records, UserRecord& record, const Where& where = Where::current());
void read(RecordFile& records, ConfigRecord& record, const Where& where = Where::current());
void read(RecordFile& records, BbsStatsRecord& record, const Where& where = Where::current());

enum class EmptyFile { HoldsNoRecords, StopsTheRun };

// The number of whole records from the read position on, as reading them one
// after the other until atEnd would find it, and the position after them. A
// partial last record stops the run (100) as its read would; so does an
// empty file when the loop reads before it tests.
std::int64_t countRecords(RecordFile& records, EmptyFile empty, const Where& where = Where::current());

// Record number `recordNumber` (from 1) read directly, as reading records 1
// to that number one after the other would leave it; the position follows it.
void readRecordNumber(RecordFile& records, std::int64_t recordNumber, LastCallRecord& record,
                      const Where& where = Where::current());
void readRecordNumber(RecordFile& records, std::int64_t recordNumber, UserRecord& record,
                      const Where& where = Where::current());

void close(RecordFile& records, const Where& where = Where::current());

platform::FileIdentity identityOf(const RecordFile& records);

}  // namespace bbsdata
