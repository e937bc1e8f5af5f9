#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bbsdata/record_file.h"
#include "tests/test_support.h"

namespace {

using testsupport::TempDir;

std::string twoUsersAndAPiece() {
    return testsupport::users({{"Alice", "A", 1, 2}, {"Bob", "B", 3, 4}}) + std::string(10, 'z');
}

TEST(RecordFile, ReadsWholeRecordsAndMeasuresTheFileAsItStands) {
    TempDir dir;
    std::string path = dir.file("USERS.DAT");
    testsupport::writeFile(path, testsupport::users({{"Alice", "A", 1, 2}}));
    bbsdata::RecordFile users;
    ASSERT_TRUE(bbsdata::open(users, path, bbsdata::UserRecordSize));
    EXPECT_FALSE(bbsdata::atEnd(users));
    bbsdata::UserRecord user;
    bbsdata::read(users, user);
    EXPECT_EQ(user.name, "Alice");
    EXPECT_TRUE(bbsdata::atEnd(users));

    // The BBS appends a user while the file is open: atEnd sees it at once.
    testsupport::writeFile(path, testsupport::users({{"Alice", "A", 1, 2}, {"Bob", "B", 3, 4}}));
    EXPECT_FALSE(bbsdata::atEnd(users));
    bbsdata::read(users, user);
    EXPECT_EQ(user.name, "Bob");
    bbsdata::readRecordNumber(users, 1, user);
    EXPECT_EQ(user.name, "Alice");
    EXPECT_EQ(users.position, static_cast<std::int64_t>(bbsdata::UserRecordSize));

    ASSERT_TRUE(bbsdata::reset(users));
    EXPECT_EQ(users.position, 0);
    bbsdata::close(users);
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

TEST(RecordFileDeathTest, StopsWithTheErrorNumberOfWhatWentWrong) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::string path = dir.file("USERS.DAT");
    testsupport::writeFile(path, twoUsersAndAPiece());
    bbsdata::UserRecord user;

    auto readPastTheLastWholeRecord = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, path, bbsdata::UserRecordSize)) return;
        bbsdata::read(users, user);
        bbsdata::read(users, user);
        if (bbsdata::atEnd(users)) return;  // 10 bytes remain: not at the end
        bbsdata::read(users, user);
    };
    EXPECT_EXIT(readPastTheLastWholeRecord(), testing::ExitedWithCode(100), "");

    auto readAClosedFile = [&] {
        bbsdata::RecordFile users;
        bbsdata::read(users, user);
    };
    EXPECT_EXIT(readAClosedFile(), testing::ExitedWithCode(103), "");

    auto reopenAFileThatIsGone = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, path, bbsdata::UserRecordSize)) return;
        unlink(path.c_str());
        bbsdata::reopen(users);
        bbsdata::atEnd(users);
    };
    EXPECT_EXIT(reopenAFileThatIsGone(), testing::ExitedWithCode(103), "");

    auto closeTwice = [&] {
        bbsdata::RecordFile users;
        if (!bbsdata::open(users, dir.file("USERS.DAT"), bbsdata::UserRecordSize)) _exit(0);
        bbsdata::close(users);
        bbsdata::close(users);
    };
    testsupport::writeFile(path, twoUsersAndAPiece());
    EXPECT_EXIT(closeTwice(), testing::ExitedWithCode(103), "");
}

}  // namespace
