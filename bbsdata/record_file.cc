#include "bbsdata/record_file.h"

#include <vector>

#include "bbsdata/io_error_stop.h"

namespace bbsdata {
namespace {

void stopUnlessOpen(const RecordFile& records, const Where& where) {
    if (!records.isOpen) ioErrorStop(platform::dos::FileNotOpen, where);
}

std::vector<std::uint8_t> readRecordBytes(RecordFile& records, const Where& where) {
    stopUnlessOpen(records, where);
    std::vector<std::uint8_t> bytes(records.recordSize);
    std::int64_t got = platform::readDataFileAt(records.file, records.position, bytes);
    if (got != static_cast<std::int64_t>(records.recordSize)) ioErrorStop(platform::dos::ReadPastEnd, where);
    records.position += static_cast<std::int64_t>(records.recordSize);
    return bytes;
}

void moveToRecord(RecordFile& records, std::int64_t recordNumber, const Where& where) {
    stopUnlessOpen(records, where);
    if (recordNumber < 1) ioErrorStop(platform::dos::ReadPastEnd, where);
    records.position = (recordNumber - 1) * static_cast<std::int64_t>(records.recordSize);
}

}  // namespace

bool open(RecordFile& records, const std::string& path, std::size_t recordSize) {
    if (records.isOpen) platform::closeDataFile(records.file);
    records.path = path;
    records.recordSize = recordSize;
    records.position = 0;
    platform::DataFileOpening opening = platform::openDataFile(path);
    records.isOpen = opening.errorNumber == 0;
    records.file = opening.file;
    return records.isOpen;
}

bool reset(RecordFile& records) { return open(records, records.path, records.recordSize); }

void reopen(RecordFile& records) {
    if (!reset(records)) records.isOpen = false;
}

bool atEnd(RecordFile& records, const Where& where) {
    stopUnlessOpen(records, where);
    std::int64_t size = platform::dataFileSize(records.file);
    if (size < 0) ioErrorStop(platform::dos::ReadPastEnd, where);
    return records.position >= size;
}

void read(RecordFile& records, LastCallRecord& record, const Where& where) {
    record = decodeLastCallRecord(readRecordBytes(records, where));
}

void read(RecordFile& records, UserRecord& record, const Where& where) {
    record = decodeUserRecord(readRecordBytes(records, where));
}

void read(RecordFile& records, ConfigRecord& record, const Where& where) {
    record = decodeConfigRecord(readRecordBytes(records, where));
}

void read(RecordFile& records, BbsStatsRecord& record, const Where& where) {
    record = decodeBbsStatsRecord(readRecordBytes(records, where));
}

std::int64_t countRecords(RecordFile& records, EmptyFile empty, const Where& where) {
    stopUnlessOpen(records, where);
    std::int64_t size = platform::dataFileSize(records.file);
    std::int64_t remaining = size - records.position;
    if (size < 0 || remaining < 0) ioErrorStop(platform::dos::ReadPastEnd, where);
    auto recordSize = static_cast<std::int64_t>(records.recordSize);
    std::int64_t count = remaining / recordSize;
    if (remaining % recordSize != 0 || (count == 0 && empty == EmptyFile::StopsTheRun))
        ioErrorStop(platform::dos::ReadPastEnd, where);
    records.position += count * recordSize;
    return count;
}

void readRecordNumber(RecordFile& records, std::int64_t recordNumber, LastCallRecord& record,
                      const Where& where) {
    moveToRecord(records, recordNumber, where);
    read(records, record, where);
}

void readRecordNumber(RecordFile& records, std::int64_t recordNumber, UserRecord& record,
                      const Where& where) {
    moveToRecord(records, recordNumber, where);
    read(records, record, where);
}

void close(RecordFile& records, const Where& where) {
    stopUnlessOpen(records, where);
    records.isOpen = false;
    if (!platform::closeDataFile(records.file)) ioErrorStop(platform::dos::DiskWriteError, where);
}

platform::FileIdentity identityOf(const RecordFile& records) {
    if (!records.isOpen) return {};
    return platform::dataFileIdentity(records.file);
}

}  // namespace bbsdata
