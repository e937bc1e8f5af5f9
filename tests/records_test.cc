/*
 * Checks the decoding of fixed-layout records by building their bytes with the record writer,
 * changing single bytes where needed, and reading them back. Last-call and statistics records are
 * decoded into structures, while user fields are read directly from the record's bytes. The values
 * are chosen at the edges: flags other than 0 and 1, negative and most negative numbers, words
 * that need both bytes, and length bytes larger than the record can hold.
 */
#include "bbsdata/records.h"

#include <gtest/gtest.h>

#include <span>

#include "boards/record_writer.h"

namespace {

using bbsdata::RecordBytes;

// The view borrows the string's memory, so the string must stay alive and unchanged in size while
// the view is in use.
RecordBytes bytesOf(const std::string& record) {
    return RecordBytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
}

TEST(Records, LastCallFieldsDecodeFromTheirOffsets) {
    recordwriter::LastCall call;
    call.node = 200;
    call.alias = "Dark Angel";
    call.city = "Maribor";
    call.loginTime = "14:20:31";
    call.baud = "9600";
    call.newUser = 1;
    call.flagDownload = 1;
    call.flagUpload = 2;
    // 1 counts as set and nothing else does: 2 and 255 would both come out true if the decoder
    // merely tested for a value other than zero.
    call.flagPostMsg = 255;
    call.flagReadMsg = 1;
    call.flagWanted = 0;
    call.flagLostCarrier = 1;
    call.flagHackPassword = 1;
    call.callDownloadBytes = -1500;
    call.callUploadBytes = INT32_MIN;
    std::string record = recordwriter::encodeLastCall(call, '\xAA');
    bbsdata::LastCallRecord decoded = bbsdata::decodeLastCallRecord(bytesOf(record));
    EXPECT_EQ(decoded.node, 200);
    EXPECT_EQ(decoded.alias, "Dark Angel");
    EXPECT_EQ(decoded.city, "Maribor");
    EXPECT_EQ(decoded.loginTime, "14:20:31");
    EXPECT_EQ(decoded.baud, "9600");
    EXPECT_EQ(decoded.newUser, 1);
    EXPECT_TRUE(decoded.flagDownload);
    EXPECT_FALSE(decoded.flagUpload);   // 2 is not set
    EXPECT_FALSE(decoded.flagPostMsg);  // 255 is not set
    EXPECT_TRUE(decoded.flagReadMsg);
    EXPECT_FALSE(decoded.flagWanted);
    EXPECT_TRUE(decoded.flagLostCarrier);
    EXPECT_TRUE(decoded.flagHackPassword);
    EXPECT_EQ(decoded.callDownloadBytes, -1500);
    EXPECT_EQ(decoded.callUploadBytes, INT32_MIN);
}

TEST(Records, SignedWordsAndTheNewUserWord) {
    recordwriter::LastCall call;
    std::string record = recordwriter::encodeLastCall(call);
    recordwriter::setByte(record, bbsdata::lastcall::NewUser, 1);
    recordwriter::setByte(record, bbsdata::lastcall::NewUser + 1, 1);
    // Both bytes of the word are 1, so the value is 1 + 256 = 257; reading the low byte alone
    // would give 1.
    EXPECT_EQ(bbsdata::decodeLastCallRecord(bytesOf(record)).newUser, 257);

    recordwriter::BbsStats stats;
    stats.callsToday = -1;
    stats.downloadBytesToday = 123456789;
    stats.uploadBytesToday = -7;
    stats.totalCalls = 654321;
    std::string statsRecord = recordwriter::encodeBbsStats(stats, '\xFF');
    // Bytes 9 and 10 hold the 0xFF passed to the encoder, and the figures expected below must come
    // out right with those bytes in the record.
    EXPECT_EQ(static_cast<std::uint8_t>(statsRecord[9]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(statsRecord[10]), 0xFF);
    bbsdata::BbsStatsRecord decoded = bbsdata::decodeBbsStatsRecord(bytesOf(statsRecord));
    EXPECT_EQ(decoded.callsToday, -1);
    EXPECT_EQ(decoded.downloadBytesToday, 123456789);
    EXPECT_EQ(decoded.uploadBytesToday, -7);
    EXPECT_EQ(decoded.totalCalls, 654321);
}

// The programs read a user's fields straight from the record's bytes.
TEST(Records, UserFieldsAndTheMostNegativeValue) {
    std::string record = recordwriter::encodeUser({"Sysop", "Ljubljana", 0, 5});
    // The least significant byte comes first, so these four make 0x80000000, which is INT32_MIN as
    // a signed number.
    const std::uint8_t mostNegative[] = {0x00, 0x00, 0x00, 0x80};
    for (int i = 0; i < 4; ++i) recordwriter::setByte(record, bbsdata::user::UploadBytes + i, mostNegative[i]);
    RecordBytes user = bytesOf(record);
    EXPECT_EQ(bbsdata::readTextView(user, bbsdata::user::Name), "Sysop");
    EXPECT_EQ(bbsdata::readTextView(user, bbsdata::user::City), "Ljubljana");
    EXPECT_EQ(bbsdata::readI32(user, bbsdata::user::UploadBytes), INT32_MIN);
    // The download figure still has the 5 it was encoded with, which shows that the four bytes
    // written above stayed within the upload field.
    EXPECT_EQ(bbsdata::readI32(user, bbsdata::user::DownloadBytes), 5);
}

struct LengthByteCase {
    std::size_t offset;
    std::uint8_t length;
    std::size_t expectedLength;
};

TEST(Records, LengthBytesRunOnButNeverPastTheRecord) {
    // Texts of 'x' bytes throughout, so a run-on is visible by its length.
    const LengthByteCase lastCallCases[] = {
        {bbsdata::lastcall::Alias, 0, 0},     {bbsdata::lastcall::Alias, 30, 30},
        {bbsdata::lastcall::Alias, 31, 31},   {bbsdata::lastcall::Alias, 162, 162},
        {bbsdata::lastcall::Alias, 163, 162}, {bbsdata::lastcall::Alias, 255, 162},
        {bbsdata::lastcall::Baud, 255, 73},   {bbsdata::lastcall::LoginTime, 200, 91},
    };
    // A length is honoured up to the record's last byte. 162 bytes follow the length byte of
    // Alias, so 162 is read in full while 163 and 255 both give 162; Baud has 73 bytes after it
    // and LoginTime 91.
    for (const LengthByteCase& c : lastCallCases) {
        std::string record(bbsdata::LastCallRecordSize, 'x');
        recordwriter::setByte(record, c.offset, c.length);
        bbsdata::LastCallRecord decoded = bbsdata::decodeLastCallRecord(bytesOf(record));
        // An offset that is neither Alias nor Baud is taken to be LoginTime, so a case for another
        // field needs a branch here.
        std::size_t got = c.offset == bbsdata::lastcall::Alias  ? decoded.alias.size()
                          : c.offset == bbsdata::lastcall::Baud ? decoded.baud.size()
                                                                : decoded.loginTime.size();
        EXPECT_EQ(got, c.expectedLength) << "offset " << c.offset << " length " << int(c.length);
    }
    std::string user(bbsdata::UserRecordSize, 'x');
    recordwriter::setByte(user, bbsdata::user::Name, 0);
    // A full 255 characters follow the city's length byte within the user record, so here even the
    // largest length is not shortened.
    recordwriter::setByte(user, bbsdata::user::City, 255);
    EXPECT_EQ(bbsdata::readText(bytesOf(user), bbsdata::user::Name), "");
    EXPECT_EQ(bbsdata::readText(bytesOf(user), bbsdata::user::City), std::string(255, 'x'));
}

}  // namespace
