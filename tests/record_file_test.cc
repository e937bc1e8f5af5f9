/*
 * Writes files of known bytes to a temporary directory, opens them through bbsdata::open and
 * checks that the records read back are those bytes. A pass starts at open or reset and goes on
 * through atEnd and readRecord, or by number through readRecordNumber, against the file size
 * measured at its start. Failures that end the process are provoked in lambdas under EXPECT_EXIT,
 * which runs them in a child: 100 means a record the file cannot fill, 103 a file that is not open
 * or is gone. A lambda that merely returns fails its test.
 */
#include "bbsdata/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/test_support.h"

namespace {

using testsupport::TempDir;

// Two whole records followed by 10 bytes, so a third read finds only a piece of a record.
std::string twoUsersAndAPiece() {
    return testsupport::users({{"Alice", "A", 1, 2}, {"Bob", "B", 3, 4}}) + std::string(10, 'z');
}

std::string nameIn(bbsdata::RecordBytes user) { return bbsdata::readText(user, bbsdata::user::Name); }

// Bytes that tell every place of a file from its neighbours, so that a record
// read from the wrong place or put together wrongly shows.
std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern as it goes on. Byte 0
    // is 0 and byte 256 is 1793 & 0xFF = 1, so bytes taken 256 places off do not match.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

bbsdata::RecordBytes bytesAt(const std::string& bytes, std::size_t position, std::size_t size) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + position, size};
}

// The four-iterator std::equal also compares lengths, so a record of the wrong size is unequal
// instead of being read past its end.
bool sameBytes(bbsdata::RecordBytes a, bbsdata::RecordBytes b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(RecordFile, ReadsWholeRecordsAndMeasuresTheFileOncePerPass) {
    TempDir dir;
    std::string path = dir.file("USERS.DAT");
    testsupport::writeFile(path, testsupport::users({{"Alice", "A", 1, 2}}));
    bbsdata::RecordFile users;
    ASSERT_TRUE(bbsdata::open(users, path, bbsdata::UserRecordSize));
    EXPECT_FALSE(bbsdata::atEnd(users));
    EXPECT_EQ(nameIn(bbsdata::readRecord(users)), "Alice");
    EXPECT_TRUE(bbsdata::atEnd(users));

    // The BBS rewrites the file with one user more while it is open: the
    // pass goes on with the file's size as it began, the next pass reads the
    // file anew.
    testsupport::writeFile(path, testsupport::users({{"Carol", "C", 1, 2}, {"Bob", "B", 3, 4}}));
    // Two records are on disk now, but this pass measured one, so it stays at its end.
    EXPECT_TRUE(bbsdata::atEnd(users));
    ASSERT_TRUE(bbsdata::reset(users));
    EXPECT_EQ(users.position, 0);
    // Carol instead of Alice shows that reset also gives up the bytes read in the pass before, not
    // just the position.
    EXPECT_EQ(nameIn(bbsdata::readRecord(users)), "Carol");
    EXPECT_FALSE(bbsdata::atEnd(users));
    EXPECT_EQ(nameIn(bbsdata::readRecord(users)), "Bob");
    EXPECT_TRUE(bbsdata::atEnd(users));
    EXPECT_EQ(nameIn(bbsdata::readRecordNumber(users, 1)), "Carol");
    // Record numbers count from 1, and a read by number leaves position just behind the record it
    // read: record 1 ends at one record size.
    EXPECT_EQ(users.position, static_cast<std::int64_t>(bbsdata::UserRecordSize));

    EXPECT_TRUE(bbsdata::close(users));
    EXPECT_FALSE(users.isOpen);
}

TEST(RecordFile, OpenRefusesWhatCannotBeReadAndWritten) {
    TempDir dir;
    testsupport::writeFile(dir.file("READONLY.DAT"), "x");
    chmod(dir.file("READONLY.DAT").c_str(), 0444);
    mkdir(dir.file("DIR.DAT").c_str(), 0755);
    const std::string refused[] = {dir.file("MISSING.DAT"), dir.file("READONLY.DAT"), dir.file("DIR.DAT"),
                                   dir.file("NODIR/USERS.DAT"), ""};
    for (const std::string& path : refused) {
        bbsdata::RecordFile records;
        EXPECT_FALSE(bbsdata::open(records, path, bbsdata::UserRecordSize)) << path;
        EXPECT_FALSE(records.isOpen);
    }
    // A partial last record still opens; only its read fails.
    testsupport::writeFile(dir.file("USERS.DAT"), twoUsersAndAPiece());
    bbsdata::RecordFile users;
    EXPECT_TRUE(bbsdata::open(users, dir.file("USERS.DAT"), bbsdata::UserRecordSize));
}

// Records of every size the programs read, in files of a few blocks, so that
// records straddle the ends of blocks: forwards, backwards and by number,
// every record is the file's bytes at its place.
TEST(RecordFile, RecordsThatStraddleTheEndsOfBlocksReadWhole) {
    const std::size_t recordSizes[] = {bbsdata::LastCallRecordSize, bbsdata::UserRecordSize,
                                       bbsdata::BbsStatsRecordSize, bbsdata::ConfigRecordSize};
    for (std::size_t recordSize : recordSizes) {
        // If a block held a whole number of records, none would cross a block's end and the test
        // would prove nothing.
        ASSERT_NE(bbsdata::BlockSize % recordSize, 0u) << recordSize;
        // The division rounds down, so one more record reaches past the third block's end and the
        // second lies beyond it. If three blocks held 47.3 records, the count would be 47 + 2 =
        // 49.
        std::size_t count = 3 * bbsdata::BlockSize / recordSize + 2;
        std::string bytes = patternedBytes(count * recordSize);
        TempDir dir;
        testsupport::writeFile(dir.file("RECORDS.DAT"), bytes);
        bbsdata::RecordFile records;
        ASSERT_TRUE(bbsdata::open(records, dir.file("RECORDS.DAT"), recordSize));

        std::size_t forwards = 0;
        while (!bbsdata::atEnd(records)) {
            ASSERT_TRUE(sameBytes(bbsdata::readRecord(records), bytesAt(bytes, forwards * recordSize, recordSize)))
                << "record " << forwards + 1 << " of " << recordSize << " bytes, forwards";
            ++forwards;
        }
        // Catches an atEnd that turns true too early, which the comparisons inside the loop would
        // not notice.
        EXPECT_EQ(forwards, count) << recordSize;

        ASSERT_TRUE(bbsdata::reset(records));
        for (std::size_t number = count; number >= 1; --number) {
            ASSERT_TRUE(sameBytes(bbsdata::readRecordNumber(records, static_cast<std::int64_t>(number)),
                                  bytesAt(bytes, (number - 1) * recordSize, recordSize)))
                << "record " << number << " of " << recordSize << " bytes, backwards";
            EXPECT_EQ(records.position, static_cast<std::int64_t>(number * recordSize));
        }

        ASSERT_TRUE(bbsdata::reset(records));
        for (std::size_t step = 0; step < count; ++step) {
            // Jumps about the file in steps of 37 records, wrapped round to stay within 1 to
            // count: with 100 records, the first reads would be 1, 38, 75 and 12.
            std::size_t number = (step * 37) % count + 1;
            ASSERT_TRUE(sameBytes(bbsdata::readRecordNumber(records, static_cast<std::int64_t>(number)),
                                  bytesAt(bytes, (number - 1) * recordSize, recordSize)))
                << "record " << number << " of " << recordSize << " bytes, out of order";
        }
        EXPECT_TRUE(bbsdata::close(records));
    }
}

// A file cut at every length around the end of the first block: the loop
// that reads until atEnd delivers every whole record and stops at a partial
// one, as reading record by record would.
TEST(RecordFileDeathTest, AFileCutAtAnyLengthAroundABlockEndStopsAtItsPartialRecord) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (std::size_t recordSize : {bbsdata::LastCallRecordSize, bbsdata::UserRecordSize}) {
        std::string whole = patternedBytes(bbsdata::BlockSize + recordSize);
        TempDir dir;
        std::string path = dir.file("RECORDS.DAT");
        // Goes byte by byte from one record short of the block's end to one record beyond it: 2 *
        // recordSize + 1 lengths, at least two of them whole multiples of the record size.
        for (std::size_t length = bbsdata::BlockSize - recordSize; length <= whole.size(); ++length) {
            testsupport::writeFile(path, whole.substr(0, length));
            auto readToTheEnd = [&] {
                bbsdata::RecordFile records;
                if (!bbsdata::open(records, path, recordSize)) return;
                std::size_t count = 0;
                while (!bbsdata::atEnd(records)) {
                    if (!sameBytes(bbsdata::readRecord(records), bytesAt(whole, count * recordSize, recordSize)))
                        return;
                    ++count;
                    // Marks on stderr that the last whole record came through, so an exit with 100
                    // passes only if it came after that record.
                    if (count == length / recordSize) std::fputs("every whole record read", stderr);
                }
                // Reached only when atEnd turns true with nothing left over. stderr is unbuffered,
                // so the text above is out although _exit flushes nothing.
                _exit(0);
            };
            // A leftover piece keeps atEnd false, so the loop tries one read more, and that read
            // must end the child with 100.
            if (length % recordSize == 0) {
                EXPECT_EXIT(readToTheEnd(), testing::ExitedWithCode(0), "every whole record read")
                    << length << " bytes of " << recordSize << "-byte records";
            } else {
                EXPECT_EXIT(readToTheEnd(), testing::ExitedWithCode(100), "every whole record read")
                    << length << " bytes of " << recordSize << "-byte records";
            }
        }
    }
}

// The BBS cuts the file in the middle of a pass: what the pass had read
// before is delivered as the file stood, and the first record that the
// file no longer holds stops the run (100).
TEST(RecordFileDeathTest, AFileCutDuringAPassStopsAtTheFirstRecordItNoLongerHolds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    constexpr std::size_t RecordSize = bbsdata::UserRecordSize;
    std::size_t count = 3 * bbsdata::BlockSize / RecordSize;
    std::string bytes = patternedBytes(count * RecordSize);
    std::size_t firstBlockRecords = bbsdata::BlockSize / RecordSize;
    // Places the cut in a later block than the first, so the pass still has kept records to fetch
    // after the file has shrunk.
    std::size_t keptRecords = firstBlockRecords + 50;
    TempDir dir;
    std::string path = dir.file("USERS.DAT");
    testsupport::writeFile(path, bytes);
    auto readWhileTheFileIsCut = [&] {
        bbsdata::RecordFile records;
        if (!bbsdata::open(records, path, RecordSize)) return;
        std::size_t number = 0;
        while (!bbsdata::atEnd(records)) {
            if (!sameBytes(bbsdata::readRecord(records), bytesAt(bytes, number * RecordSize, RecordSize))) return;
            ++number;
            // Cuts the file right after the first record, leaving 100 bytes behind the last kept
            // one. atEnd goes by the size measured at the start, so the loop runs on into the
            // missing part and a read has to find the loss.
            if (number == 1 && truncate(path.c_str(), static_cast<off_t>(keptRecords * RecordSize + 100)) != 0) return;
            if (number == keptRecords) std::fputs("every record kept read", stderr);
        }
        // Getting here means the pass ended without noticing the cut; the 0 then fails the test,
        // which wants 100.
        _exit(0);
    };
    EXPECT_EXIT(readWhileTheFileIsCut(), testing::ExitedWithCode(100), "every record kept read");
}

TEST(RecordFileDeathTest, StopsWithTheErrorNumberOfWhatWentWrong) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    std::string path = dir.file("USERS.DAT");
    testsupport::writeFile(path, twoUsersAndAPiece());

    auto readPastTheLastWholeRecord = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, path, bbsdata::UserRecordSize)) return;
        bbsdata::readRecord(users);
        bbsdata::readRecord(users);
        if (bbsdata::atEnd(users)) return;  // 10 bytes remain: not at the end
        bbsdata::readRecord(users);
    };
    EXPECT_EXIT(readPastTheLastWholeRecord(), testing::ExitedWithCode(100), "");

    auto readAClosedFile = [&] {
        bbsdata::RecordFile users;
        bbsdata::readRecord(users);
    };
    EXPECT_EXIT(readAClosedFile(), testing::ExitedWithCode(103), "");

    auto reopenAFileThatIsGone = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, path, bbsdata::UserRecordSize)) return;
        // Removes the name only: a descriptor opened earlier could still read the data, so the
        // stop has to come from going back to the path.
        unlink(path.c_str());
        bbsdata::reopen(users);
        bbsdata::atEnd(users);
    };
    EXPECT_EXIT(reopenAFileThatIsGone(), testing::ExitedWithCode(103), "");

    auto closeTwice = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, dir.file("USERS.DAT"), bbsdata::UserRecordSize)) _exit(0);
        (void)bbsdata::close(users);
        (void)bbsdata::close(users);
    };
    // The child before this one deleted the real file, which parent and child share, so it is
    // written again; otherwise closeTwice could not open it.
    testsupport::writeFile(path, twoUsersAndAPiece());
    EXPECT_EXIT(closeTwice(), testing::ExitedWithCode(103), "");
}

}  // namespace
