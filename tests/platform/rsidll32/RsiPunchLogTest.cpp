// The transaction log through rsidll32: read in banks from a position,
// acknowledge up to a position, a full log, sequence numbers that wrap, a
// line lost in the middle of a read, times stored as the clock gave them.
#include "EmulatedLink.h"

#include <cstring>

namespace {

// One log record taken apart: sequence in bytes 0-3, user id in 4-8, time in 9-14, kind in byte
// 15. The id and the time stay raw bytes so that they can be compared unconverted.
struct Record {
    uint32_t sequence;
    QByteArray userId;
    QByteArray time;
    uint8_t kind;
};

uint32_t get32(const uint8_t* p)
{
    // Least significant byte first: FE FF FF FF gives 0xFFFFFFFE. Each byte is widened before its
    // shift, as a byte of 0x80 or more shifted by 24 would not fit into a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct LogInfo {
    uint32_t first = 0, count = 0, lost = 0;
    int capacity = 0;
};

// The three 32-bit numbers stand at offsets 0, 4 and 8, the 16-bit capacity at 12. Callers that
// pass no result pointer rely on their checks of the numbers to notice a failed call.
LogInfo logInfo(int32_t channel, int32_t* result = nullptr)
{
    uint8_t b[RSI_LOG_INFO_SIZE] = {};
    const int32_t r = rsiGetLogInfo(channel, b);
    if (result)
        *result = r;
    return {get32(b), get32(b + 4), get32(b + 8), b[12] | (b[13] << 8)};
}

// One bank from `from`; result in *result.
QList<Record> bank(int32_t channel, uint32_t from, int32_t* result)
{
    uint8_t block[RSI_LOG_BANK_SIZE];
    // Zeroed so that the 0xFF expected behind the last record can only come from the call.
    std::memset(block, 0, sizeof block);
    // If a failed call leaves the count alone, -1 makes the loop below run zero times.
    int32_t count = -1;
    *result = rsiGetLogBank(channel, from, block, &count);
    QList<Record> records;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = block + i * RSI_LOG_RECORD_SIZE;
        records.append({get32(r), bytesOf(r + 4, 5), bytesOf(r + 9, 6), r[15]});
    }
    // Checked only after a successful read. With 10 records the filler has to start at byte 10 *
    // RSI_LOG_RECORD_SIZE and run to the end of the block.
    if (*result == 0
        && QByteArray(reinterpret_cast<const char*>(block) + count * RSI_LOG_RECORD_SIZE,
                      RSI_LOG_BANK_SIZE - count * RSI_LOG_RECORD_SIZE)
               != QByteArray(RSI_LOG_BANK_SIZE - count * RSI_LOG_RECORD_SIZE, char(0xFF)))
        *result = -1; // the rest of the bank must be 0xFF
    return records;
}

// Every entry from `from` on, bank after bank, as a poll reads them.
QList<Record> readAll(int32_t channel, uint32_t from, int32_t* result)
{
    QList<Record> all;
    for (;;) {
        const QList<Record> part = bank(channel, from, result);
        // An empty bank is the normal end and leaves *result at 0. On an error the banks read so
        // far are still returned, so callers have to look at *result as well as at the list.
        if (*result != 0 || part.isEmpty())
            return all;
        all += part;
        // 700 entries from number 1 take four calls: from 1, 257 and 513, then from 701, which
        // comes back empty. After 0xFFFFFFFF the next position is 0, as the numbers wrap.
        from = part.last().sequence + 1;
    }
}

// Consecutive sequence numbers from first on.
bool consecutive(const QList<Record>& records, uint32_t first)
{
    // The sum is unsigned and wraps like the log's own numbers: from 0xFFFFFFFE the third record
    // must be 0. An empty list passes, so the callers check the size separately.
    for (int k = 0; k < records.size(); ++k)
        if (records[k].sequence != first + uint32_t(k))
            return false;
    return true;
}

} // namespace

class RsiPunchLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TV_RSI_TIMEOUT_MS", "1000");
        QCOMPARE(rsiStartupWsock(), 0);
    }

    void readFromPosition_data()
    {
        QTest::addColumn<uint>("start"); // sequence number of the first punch
        QTest::addColumn<int>("punches");
        QTest::addColumn<uint>("from");
        QTest::addColumn<uint>("first"); // of the bank read
        QTest::addColumn<int>("count");
        QTest::newRow("from the oldest") << 1u << 10 << 1u << 1u << 10;
        QTest::newRow("from the middle") << 1u << 10 << 4u << 4u << 7;
        QTest::newRow("from the newest") << 1u << 10 << 10u << 10u << 1;
        // Where no record is expected, the 0 under "first" is a filler that the test does not look
        // at.
        QTest::newRow("after the newest") << 1u << 10 << 11u << 0u << 0;
        // A position older than the oldest entry is no error; the bank starts at the oldest one,
        // here 100.
        QTest::newRow("before the oldest") << 100u << 10 << 1u << 100u << 10;
        QTest::newRow("empty log") << 1u << 0 << 1u << 0u << 0;
        QTest::newRow("first of three banks") << 1u << 600 << 1u << 1u << 256;
        QTest::newRow("second bank") << 1u << 600 << 257u << 257u << 256;
        // Two full banks cover 1 to 512, which leaves 600 - 512 = 88.
        QTest::newRow("last bank") << 1u << 600 << 513u << 513u << 88;
        // Five punches get the numbers 0xFFFFFFFE, 0xFFFFFFFF, 0, 1 and 2.
        QTest::newRow("numbers wrap") << 0xFFFFFFFEu << 5 << 0xFFFFFFFEu << 0xFFFFFFFEu << 5;
        // Position 1 is numerically below the oldest number but lies after it in the log, so only
        // 1 and 2 come back. A plain less-than comparison would return all five.
        QTest::newRow("after the wrap") << 0xFFFFFFFEu << 5 << 1u << 1u << 2;
        QTest::newRow("before the oldest, wrapped") << 0xFFFFFFFEu << 5 << 0xFFFFFF00u << 0xFFFFFFFEu << 5;
    }

    void readFromPosition()
    {
        QFETCH(uint, start);
        QFETCH(int, punches);
        QFETCH(uint, from);
        QFETCH(uint, first);
        QFETCH(int, count);
        EmulatedLink link(QStringLiteral("HP4K"));
        link.terminal.seedUsers(30);
        // Above the 600 punches of the largest row, so nothing is overwritten and the first number
        // remains the start.
        link.terminal.setLogCapacity(1000);
        // Has to come before the punches are seeded, as they are numbered from here.
        QVERIFY(link.terminal.setNextPunchSequence(start));
        link.terminal.seedPunches(punches);
        QVERIFY(link.connect());
        int32_t r = -1;
        const QList<Record> records = bank(link.channel, from, &r);
        QCOMPARE(r, 0);
        QCOMPARE(records.size(), count);
        if (count > 0)
            QVERIFY(consecutive(records, first));
        // The records are the terminal's own entries, byte for byte.
        const tv::emu::PunchLog log = link.terminal.punchLog();
        for (const Record& rec : records) {
            // The unsigned difference gives the index across the wrap as well: number 1 with a
            // start of 0xFFFFFFFE is entry 3.
            const tv::emu::Punch& p = log.at(int(rec.sequence - start));
            QCOMPARE(rec.userId, bytesOf(p.userId.data(), 5));
            QCOMPARE(rec.time, bytesOf(p.time.data(), 6));
            QCOMPARE(rec.kind, p.kind);
        }
        const LogInfo info = logInfo(link.channel, &r);
        QCOMPARE(r, 0);
        // Info describes the whole log, not the bank just read. For the empty log, first is the
        // number that the next punch will get.
        QCOMPARE(info.first, uint32_t(start));
        QCOMPARE(info.count, uint32_t(punches));
        QCOMPARE(info.capacity, 1000);
    }

    void acknowledgeThenReadAgain()
    {
        EmulatedLink link(QStringLiteral("HP2K"));
        link.terminal.seedUsers(5);
        link.terminal.seedPunches(20);
        QVERIFY(link.connect());
        int32_t r = -1;
        QCOMPARE(readAll(link.channel, 1, &r).size(), 20);
        QCOMPARE(r, 0);
        QCOMPARE(logInfo(link.channel).count, 20u); // reading frees nothing

        // Frees everything up to and including 8, which leaves 9 to 20, twelve entries. Reading
        // from 1 again then begins at 9.
        QCOMPARE(rsiAcknowledgeLog(link.channel, 8), 0);
        LogInfo info = logInfo(link.channel);
        QCOMPARE(info.first, 9u);
        QCOMPARE(info.count, 12u);
        const QList<Record> rest = readAll(link.channel, 1, &r);
        QCOMPARE(rest.size(), 12);
        QVERIFY(consecutive(rest, 9));

        QCOMPARE(rsiAcknowledgeLog(link.channel, 8), 0);                     // freed already: no error
        // The terminal's own status, here 2, is added to RSI_ERR_TERMINAL. 21 is the next number
        // to be given out, and the refused request must leave the twelve entries in place.
        QCOMPARE(rsiAcknowledgeLog(link.channel, 21), RSI_ERR_TERMINAL + 2); // not punched yet
        QCOMPARE(logInfo(link.channel).count, 12u);
        QCOMPARE(rsiAcknowledgeLog(link.channel, 20), 0);
        info = logInfo(link.channel);
        QCOMPARE(info.count, 0u);
        // Emptying the log does not restart the numbering: first moves on to 21, the number the
        // next punch gets.
        QCOMPARE(info.first, 21u);

        // Punches made after the read come next, numbered on.
        QCOMPARE(*link.terminal.punch(QStringLiteral("3")), 21u);
        const QList<Record> fresh = readAll(link.channel, info.first, &r);
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh[0].kind, uint8_t(RSI_PUNCH_IN));
        uint8_t reader[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(link.channel, reader), 0);
        QCOMPARE(reader[52] | (reader[53] << 8), 1); // dlogsPresent
    }

    // A line lost in the middle of a read frees nothing; the next read gets
    // every entry.
    void lineDroppedMidRead()
    {
        EmulatedLink link(QStringLiteral("HP3K"));
        link.terminal.seedUsers(40);
        link.terminal.setLogCapacity(5000);
        link.terminal.seedPunches(700);
        QVERIFY(link.connect());
        tv::emu::TerminalFaults faults;
        faults.dropAfterRequests = 3; // set reader, log info, first bank; the second bank is cut off
        link.terminal.setFaults(faults);
        QCOMPARE(logInfo(link.channel).count, 700u);
        int32_t r = -1;
        const QList<Record> part = readAll(link.channel, 1, &r);
        QCOMPARE(r, RSI_ERR_IO);
        // The first bank arrived before the line was cut and is kept; the entries on the terminal
        // are untouched, because only an acknowledgement frees them.
        QCOMPARE(part.size(), 256);
        QCOMPARE(link.terminal.punchCount(), 700);

        // Cleared before reconnecting, or the new connection would be cut as well and the full
        // read could not succeed.
        link.terminal.setFaults({});
        QCOMPARE(rsiCloseWsock(link.channel), 0);
        // The new channel takes the place of the closed one in link, whose destructor then closes
        // it. The reader has to be addressed anew, as that setting belonged to the old channel.
        link.channel = rsiInitWsock("127.0.0.1", link.emulator.tcpPort(0));
        QCOMPARE(rsiSetHandReader(link.channel, 1, 0), 0);
        const LogInfo info = logInfo(link.channel);
        const QList<Record> all = readAll(link.channel, info.first, &r);
        QCOMPARE(r, 0);
        QCOMPARE(all.size(), 700);
        QVERIFY(consecutive(all, 1));
        QCOMPARE(rsiAcknowledgeLog(link.channel, all.last().sequence), 0);
        QCOMPARE(link.terminal.punchCount(), 0);
    }

    // A full log drops its oldest entries, counts them and keeps numbering:
    // the gap shows what was lost.
    void fullLogOverwritesOldest()
    {
        EmulatedLink link(QStringLiteral("HP2K"));
        link.terminal.seedUsers(3);
        // Set before the punches are seeded: 15 punches into 10 places overwrite 1 to 5 and leave
        // 6 to 15.
        link.terminal.setLogCapacity(10);
        link.terminal.seedPunches(15);
        QVERIFY(link.connect());
        const LogInfo info = logInfo(link.channel);
        QCOMPARE(info.first, 6u);
        QCOMPARE(info.count, 10u);
        QCOMPARE(info.lost, 5u);
        QCOMPARE(info.capacity, 10);
        uint8_t reader[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(link.channel, reader), 0);
        QCOMPARE(reader[48] | (reader[49] << 8), 10); // dlogCap
        QCOMPARE(reader[52] | (reader[53] << 8), 10); // dlogsPresent
        int32_t r = -1;
        // Position 1 has been overwritten, and the read starts at 6 without an error. A reader
        // notices the loss only from the jump in the numbers and the lost counter.
        const QList<Record> records = readAll(link.channel, 1, &r);
        QCOMPARE(records.size(), 10);
        QVERIFY(consecutive(records, 6));
        // Punch 16 pushes out number 6, so lost and first each grow by one.
        link.terminal.punch(QStringLiteral("1"));
        QCOMPARE(logInfo(link.channel).lost, 6u);
        QCOMPARE(logInfo(link.channel).first, 7u);
    }

    // Whatever the terminal's clock held is stored and read back as it was;
    // what to make of it is the desk's business.
    void entriesComeBackAsStored_data()
    {
        QTest::addColumn<QByteArray>("time"); // second, minute, hour, day, month, year
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("kind");
        // The bytes are 58, 59, 23, 31, 12, 24: 23:59:58 on 31 December, year 24.
        QTest::newRow("sound date") << QByteArray::fromHex("3A3B171F0C18") << "1234" << int(RSI_PUNCH_OUT);
        // Second and minute are out of range too, both 61; nothing on the way may correct or
        // refuse them.
        QTest::newRow("month 13, day 32, hour 25") << QByteArray::fromHex("3D3D19200D63") << "1" << int(RSI_PUNCH_IN);
        // Ten digits have to fit into the five bytes of the id.
        QTest::newRow("all zero") << QByteArray(6, '\0') << "9999999999" << int(RSI_PUNCH_DENIED);
        QTest::newRow("all ones") << QByteArray(6, char(0xFF)) << "42" << int(RSI_PUNCH_UNKNOWN_ID);
        // Function keys are logged as RSI_PUNCH_FKEY plus the number of the key.
        QTest::newRow("function key F16") << QByteArray::fromHex("000000010118") << "7" << int(RSI_PUNCH_FKEY + 16);
    }

    void entriesComeBackAsStored()
    {
        QFETCH(QByteArray, time);
        QFETCH(QString, user);
        QFETCH(int, kind);
        EmulatedLink link;
        QVERIFY(link.connect());
        std::array<uint8_t, 6> t{};
        std::memcpy(t.data(), time.constData(), 6);
        // The log of a new terminal starts at number 1. No users were seeded, so the entry is
        // stored although the terminal knows nobody by this id.
        QCOMPARE(*link.terminal.punch(user, uint8_t(kind), t), 1u);
        int32_t r = -1;
        const QList<Record> records = readAll(link.channel, 1, &r);
        QCOMPARE(r, 0);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].time, time);
        QCOMPARE(int(records[0].kind), kind);
        uint8_t id[5];
        // The expected id comes from the library's own conversion, so the terminal and
        // rsiTextToID() must turn the same text into the same five bytes.
        QCOMPARE(rsiTextToID(user.toLatin1().constData(), id), 0);
        QCOMPARE(records[0].userId, bytesOf(id, 5));
    }

    void badArguments()
    {
        EmulatedLink link;
        QVERIFY(link.connect());
        uint8_t block[RSI_LOG_BANK_SIZE];
        int32_t count = 0;
        QCOMPARE(rsiGetLogBank(link.channel, 1, nullptr, &count), RSI_ERR_ARGUMENT);
        QCOMPARE(rsiGetLogBank(link.channel, 1, block, nullptr), RSI_ERR_ARGUMENT);
        QCOMPARE(rsiGetLogInfo(link.channel, nullptr), RSI_ERR_ARGUMENT);
        // 0 is what rsiInitWsock() returns on failure, so a caller that did not check it gets a
        // clear error here.
        QCOMPARE(rsiGetLogBank(0, 1, block, &count), RSI_ERR_CHANNEL);
        QCOMPARE(rsiAcknowledgeLog(0, 1), RSI_ERR_CHANNEL);
    }
};

QTEST_GUILESS_MAIN(RsiPunchLogTest)
#include "RsiPunchLogTest.moc"
