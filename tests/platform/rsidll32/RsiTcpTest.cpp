/*
 * Runs the library's calls over TCP against an emulated terminal and compares the return codes and
 * raw byte blocks with the state the terminal itself reports. Most tests build an EmulatedLink,
 * prepare its terminal, connect, and then pass link.channel to the library. Store contents,
 * capacities and models are set before connecting, whereas connection faults are switched on
 * afterwards so that the connect itself succeeds. Requests return 0 for success, but some report a
 * refusal or a missing user only in the returned bytes, so those are checked as well.
 */
#include "EmulatedLink.h"

#include <QTemporaryDir>

#include <cstring>

namespace {

// Copying with memcpy avoids the alignment and aliasing trouble of casting the byte buffer to the
// struct. The buffer must hold at least sizeof w bytes.
rsiReaderInfoWords words(const uint8_t* info)
{
    rsiReaderInfoWords w;
    std::memcpy(&w, info, sizeof w);
    return w;
}

// Packs an ID text into the five-byte form used in requests, two digits to a byte. The result of
// the conversion is not checked, so pass only valid ID texts.
std::array<uint8_t, 5> idOf(const char* text)
{
    std::array<uint8_t, 5> id{};
    rsiTextToID(text, id.data());
    return id;
}

// Builds a 24-byte user record: ID at 0 to 4, template at 5 to 13, authority at 16 to 19, reject
// value at 20 and 21, zone at 22. Bytes 14, 15 and 23 stay zero.
std::array<uint8_t, 24> userRecord(const char* id, const QByteArray& templ, uint32_t authority, uint16_t reject,
                                   uint8_t zone)
{
    std::array<uint8_t, 24> r{};
    rsiTextToID(id, r.data());
    const QByteArray t = QByteArray::fromHex(templ);
    // Nine bytes are copied whatever the text holds, so the template must be given as at least 18
    // hex digits.
    std::memcpy(r.data() + 5, t.constData(), 9);
    // The numbers are copied in the byte order of the machine running the test.
    std::memcpy(r.data() + 16, &authority, 4);
    std::memcpy(r.data() + 20, &reject, 2);
    r[22] = zone;
    return r;
}

} // namespace

class RsiTcpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The time-out limits how long the tests wait when no reader answers. It is set before the
        // first library call, and the socket start-up comes before any connection.
        qputenv("TV_RSI_TIMEOUT_MS", "400");
        QCOMPARE(rsiStartupWsock(), 0);
    }

    // The first six rows change the model at 256K; the last two change the memory size, so that
    // each of the three memory checks is true in at least one row.
    void readerInfoAndClassification_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("memory");
        for (const char* m : {"HP2K", "HP3K", "HP4K", "HKCR", "HKII", "SPECIAL"})
            QTest::newRow(m) << QString::fromLatin1(m) << QStringLiteral("256K");
        QTest::newRow("128K") << QStringLiteral("HP3K") << QStringLiteral("128K");
        QTest::newRow("640K") << QStringLiteral("HP4K") << QStringLiteral("640K");
    }

    void readerInfoAndClassification()
    {
        QFETCH(QString, model);
        QFETCH(QString, memory);
        EmulatedLink link(model, 9);
        QVERIFY(link.terminal.setMemory(memory));
        link.terminal.seedUsers(3);
        QVERIFY(link.connect());
        uint8_t info[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(link.channel, info), 0);
        const rsiReaderInfoWords w = words(info);
        const QList<QPair<QString, int32_t>> models = {
            {"HP2K", rsiModelIsHP2K(link.channel, w)}, {"HP3K", rsiModelIsHP3K(link.channel, w)},
            {"HP4K", rsiModelIsHP4K(link.channel, w)}, {"HKCR", rsiModelIsHKCR(link.channel, w)},
            {"HKII", rsiModelIsHKII(link.channel, w)}, {"SPECIAL", rsiModelIsSpecial(link.channel, w)}};
        // Exactly one model check may say yes. The results are reduced to zero or non-zero first,
        // because a yes need not be the value 1.
        for (const auto& m : models)
            QCOMPARE(m.second != 0, m.first == model);
        QCOMPARE(rsiMemoryIs128K(link.channel, w) != 0, memory == QLatin1String("128K"));
        QCOMPARE(rsiMemoryIs256K(link.channel, w) != 0, memory == QLatin1String("256K"));
        QCOMPARE(rsiMemoryIs640K(link.channel, w) != 0, memory == QLatin1String("640K"));
        // Counts are stored low byte first. A capacity of 5000 is 0x1388, so byte 46 holds 0x88
        // and byte 47 holds 0x13: 136 + 19 * 256 = 5000.
        QCOMPARE(info[50] | (info[51] << 8), 3);    // users enrolled
        QCOMPARE(info[46] | (info[47] << 8), 5000); // user capacity
        QCOMPARE(bytesOf(info + 22, 17).size(), 17);
    }

    void wrongReaderIdGetsNoAnswer()
    {
        EmulatedLink link(QStringLiteral("HP2K"), 1);
        // The terminal has ID 1, so asking for reader 7 fails. The channel must survive that,
        // since the next line chooses the right reader on it.
        QVERIFY(!link.connect(7));
        QCOMPARE(rsiSetHandReader(link.channel, 1, 0), 0);
        uint8_t info[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(link.channel, info), 0);
    }

    void clockIsSet()
    {
        EmulatedLink link;
        QVERIFY(link.connect());
        // The order is second, minute, hour, day, month and two-digit year: 58, 59, 23, 31, 12,
        // 24.
        const uint8_t time[6] = {0x3A, 0x3B, 0x17, 0x1F, 0x0C, 0x18};
        QCOMPARE(rsiHereIsTime(link.channel, time), 0);
        const QDateTime clock = link.terminal.clock();
        // The two seconds allow for time passing between setting and reading. Taking the
        // difference of full date-times keeps the check right even if the clock has moved on into
        // the new year.
        QVERIFY(qAbs(clock.secsTo(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)))) <= 2);
        // Day and year are valid here, so month 13 is the reason for the refusal.
        const uint8_t badMonth[6] = {0, 0, 0, 1, 13, 24};
        QVERIFY(rsiHereIsTime(link.channel, badMonth) != 0);
    }

    void userRecordsPutGetRemove()
    {
        EmulatedLink link;
        QVERIFY(link.connect());
        const auto rec = userRecord("1234", "0A1B2C3D4E5F607182", 3, 120, 4);
        QCOMPARE(rsiEnterIdleMode(link.channel), 0);
        QCOMPARE(rsiHereIsUserRecord(link.channel, rec.data()), 0);
        uint8_t back[RSI_USER_RECORD_SIZE];
        const auto id = idOf("1234");
        QCOMPARE(rsiGetUserRecord(link.channel, id.data(), back), 0);
        // Only the bytes that userRecord fills are compared: ID and template here, then authority,
        // reject value and zone. Bytes 14, 15 and 23 are left out.
        QCOMPARE(bytesOf(back, 14), bytesOf(rec.data(), 14));
        QCOMPARE(bytesOf(back + 16, 7), bytesOf(rec.data() + 16, 7));
        QCOMPARE(rsiResume(link.channel), 0);

        // Extended record: the name travels at 42..57, other bytes come back as written.
        uint8_t ext[RSI_EXT_USER_SIZE];
        // Reading the extended record first gives a complete block with the right ID, so that the
        // write below changes just the name and one further byte.
        QCOMPARE(rsiGetExtUserRecord(link.channel, id.data(), ext), 0);
        QCOMPARE(bytesOf(ext, 5), bytesOf(id.data(), 5));
        // The name is padded with blanks to exactly 16 bytes and has no terminating zero.
        std::memcpy(ext + 42, "Ann Example     ", 16);
        ext[80] = 0x5C;
        QCOMPARE(rsiHereIsExtUserRecord(link.channel, ext), 0);
        uint8_t ext2[RSI_EXT_USER_SIZE];
        QCOMPARE(rsiGetExtUserRecord(link.channel, id.data(), ext2), 0);
        QCOMPARE(bytesOf(ext2, 92), bytesOf(ext, 92));

        QCOMPARE(rsiRemoveUserRecord(link.channel, id.data()), 0);
        // Asking for a user who does not exist still returns 0. The zeroed ID in the answer is
        // what tells the caller, so checking the return code alone is not enough.
        QCOMPARE(rsiGetUserRecord(link.channel, id.data(), back), 0);
        QCOMPARE(bytesOf(back, 5), QByteArray(5, '\0'));
        QVERIFY(rsiRemoveUserRecord(link.channel, id.data()) != 0);
        QCOMPARE(rsiGetExtUserRecord(link.channel, id.data(), ext2), 0);
        QCOMPARE(bytesOf(ext2, 5), QByteArray(5, '\0'));
        // The block still carries the removed user's ID. An extended record can only be written
        // for a user who exists; it does not create one.
        QVERIFY(rsiHereIsExtUserRecord(link.channel, ext) != 0);
    }

    void storeFullRefusesNewUser()
    {
        EmulatedLink link;
        link.terminal.setUserCapacity(2);
        link.terminal.seedUsers(2);
        QVERIFY(link.connect());
        const auto rec = userRecord("99", "000000000000000000", 0, 0, 0);
        // The terminal's own status is added to RSI_ERR_TERMINAL, here status 4. Compare the busy
        // refusal in terminalFaults, which adds 7.
        QCOMPARE(rsiHereIsUserRecord(link.channel, rec.data()), RSI_ERR_TERMINAL + 4);
        // User 2 is already among the seeded ones, so this write replaces a record and needs no
        // free place even though the store is full.
        const auto existing = userRecord("2", "111111111111111111", 1, 0, 0);
        QCOMPARE(rsiHereIsUserRecord(link.channel, existing.data()), 0);
    }

    // A bank has 4096 bytes. With 16-byte records it holds 256, so 300 users give 256 + 44. With
    // 77-byte records it holds 53, so 60 users give 53 + 7. Exactly 256 users fill bank 0
    // completely, and the end mark then opens bank 1, hence the 0 in the last row.
    void dataBanks_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("users");
        QTest::addColumn<QList<int>>("recordsPerBank"); // records in each bank before the end mark
        QTest::newRow("empty store") << QStringLiteral("HP2K") << 0 << QList<int>{0};
        QTest::newRow("HP2K 300 users") << QStringLiteral("HP2K") << 300 << QList<int>{256, 44};
        QTest::newRow("HP4K 60 users") << QStringLiteral("HP4K") << 60 << QList<int>{53, 7};
        QTest::newRow("HP2K exactly one bank") << QStringLiteral("HP2K") << 256 << QList<int>{256, 0};
    }

    void dataBanks()
    {
        QFETCH(QString, model);
        QFETCH(int, users);
        QFETCH(QList<int>, recordsPerBank);
        EmulatedLink link(model);
        link.terminal.seedUsers(users);
        QVERIFY(link.connect());
        // HP4K banks carry 77-byte records, those of the other model used here 16-byte ones.
        const int size = model == QLatin1String("HP4K") ? 77 : 16;
        int seen = 0;
        for (int bank = 0; bank < recordsPerBank.size(); ++bank) {
            uint8_t block[RSI_DATA_BANK_SIZE];
            QCOMPARE(rsiGetDataBank(link.channel, bank, block), 0);
            const int expected = recordsPerBank[bank];
            for (int slot = 0; slot < expected; ++slot) {
                const uint8_t* r = block + slot * size;
                QVERIFY(r[0] != 0xFF);
                // The 10 hex digits of the record's ID are a valid ID text again.
                const QByteArray text = bytesOf(r, 5).toHex().toUpper();
                uint8_t id[5], rec[RSI_USER_RECORD_SIZE];
                QCOMPARE(rsiTextToID(text.constData(), id), 0);
                QCOMPARE(rsiGetUserRecord(link.channel, id, rec), 0);
                // A bank record and a single user record agree in their first 14 bytes, ID and
                // template. The comparison stops there because the two formats need not match
                // beyond that.
                QCOMPARE(bytesOf(rec, 14), bytesOf(r, 14));
                ++seen;
            }
            // A full bank has no end mark. For 256 records of 16 bytes, the byte looked at would
            // be number 4096, one past the end of the block.
            if (expected < 4096 / size)
                QCOMPARE(block[expected * size], uint8_t(0xFF));
        }
        QCOMPARE(seen, users);
        uint8_t block[RSI_DATA_BANK_SIZE];
        QVERIFY(rsiGetDataBank(link.channel, 128, block) != 0);
        QVERIFY(rsiGetDataBank(link.channel, -1, block) != 0);
    }

    void clearUserDatabase()
    {
        EmulatedLink link;
        link.terminal.seedUsers(10);
        QVERIFY(link.connect());
        QCOMPARE(rsiClearUserDataBase(link.channel), 0);
        QCOMPARE(link.terminal.userCount(), 0);
    }

    void messagePool()
    {
        EmulatedLink link(QStringLiteral("HP4K"));
        link.terminal.setMessagePoolSize(2);
        QVERIFY(link.connect());
        // A message is the five-byte ID followed by 32 characters padded with blanks, without a
        // terminating zero. The array is returned by value; in the calls below the temporary lives
        // until the call has finished, so passing its data() is allowed.
        auto message = [](const char* id, const char* text) {
            std::array<uint8_t, RSI_MESSAGE_SIZE> m{};
            rsiTextToID(id, m.data());
            std::memcpy(m.data() + 5, QByteArray(text).leftJustified(32, ' ').constData(), 32);
            return m;
        };
        uint8_t result[RSI_MESSAGE_RESULT_SIZE];
        for (const char* id : {"1", "2"}) {
            // The buffer is filled with another value first, so that a zero in it proves that the
            // call wrote the result.
            std::memset(result, 0xEE, sizeof result);
            QCOMPARE(rsiAddUserMessage(link.channel, message(id, "Hello").data(), result), 0);
            QCOMPARE(result[0], uint8_t(0));
        }
        // With two places taken, the third message is turned down, yet the call itself returns 0.
        // The refusal stands only in the result block, whose first four bytes become 01 00 00 00.
        QCOMPARE(rsiAddUserMessage(link.channel, message("3", "Full").data(), result), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(result), 4), QByteArray::fromHex("01000000"));
        QCOMPARE(link.terminal.messageCount(), 2);
        QCOMPARE(link.terminal.message(QStringLiteral("2")), QStringLiteral("Hello").leftJustified(32));

        const auto id1 = idOf("1"), id3 = idOf("3");
        QCOMPARE(rsiRemoveUserMessage(link.channel, id1.data()), 0);
        // Message 3 was never stored, so removing it must fail.
        QVERIFY(rsiRemoveUserMessage(link.channel, id3.data()) != 0);
        QCOMPARE(rsiClearUserMessages(link.channel), 0);
        QCOMPARE(link.terminal.messageCount(), 0);
    }

    // On an HP3K the message calls must fail by their return code, unlike the full pool above,
    // which returns 0 and reports through the result block.
    void messagesNeedHp4k()
    {
        EmulatedLink link(QStringLiteral("HP3K"));
        QVERIFY(link.connect());
        std::array<uint8_t, RSI_MESSAGE_SIZE> m{};
        rsiTextToID("5", m.data());
        uint8_t result[RSI_MESSAGE_RESULT_SIZE];
        QVERIFY(rsiAddUserMessage(link.channel, m.data(), result) != 0);
        QVERIFY(rsiClearUserMessages(link.channel) != 0);
    }

    void fkeyMenus_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("supported");
        QTest::newRow("HP3K") << QStringLiteral("HP3K") << true;
        QTest::newRow("HKII") << QStringLiteral("HKII") << false;
    }

    void fkeyMenus()
    {
        QFETCH(QString, model);
        QFETCH(bool, supported);
        EmulatedLink link(model);
        QVERIFY(link.connect());
        QByteArray block(RSI_FKEY_DATA_SIZE, char(0xFF));
        // Bytes 22 to 27 are three words, low byte first, all 28 here. That is the first byte
        // after them, so this block describes no menu content.
        block.replace(22, 6, QByteArray::fromHex("1C001C001C00"));
        QCOMPARE(rsiHereIsFkeyData(link.channel, reinterpret_cast<const uint8_t*>(block.constData())) == 0, supported);

        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("MENU.BIN"));
        const QString shortFile = dir.filePath(QStringLiteral("SHORT.BIN"));
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A one-key menu (docs/fkey-menu-format.md): F1 "MENU" with item 1 "M".
        QByteArray menu = block;
        // The words are now 28, 46 and 66. The first part takes 2 + 16 bytes from 28 up to 46, the
        // second 4 + 16 bytes from 46 up to 66. Together they are the 38 bytes replaced below, so
        // the block keeps its size.
        menu.replace(22, 6, QByteArray::fromHex("1C002E004200"));
        menu.replace(28, 38,
                     QByteArray::fromHex("0101") + "MENU            " + QByteArray::fromHex("01000000")
                         + "M               ");
        f.write(menu);
        // Closing writes out the buffered data; the library opens the file by name and must find
        // it complete.
        f.close();
        QFile s(shortFile);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("menu");
        s.close();
        QCOMPARE(rsiLoadFkeyFromFile(link.channel, good.toLocal8Bit().constData()) == 0, supported);
        if (supported)
            QCOMPARE(link.terminal.fkeyData(), menu);
        // A file of four bytes is refused for both models, and a missing file gives RSI_ERR_FILE
        // even on the HKII, which does not take menus at all.
        QVERIFY(rsiLoadFkeyFromFile(link.channel, shortFile.toLocal8Bit().constData()) != 0);
        QCOMPARE(rsiLoadFkeyFromFile(link.channel, dir.filePath(QStringLiteral("none.bin")).toLocal8Bit().constData()),
                 RSI_ERR_FILE);
    }

    void beepStatusAndCalibration()
    {
        EmulatedLink link;
        QVERIFY(link.connect());
        uint8_t status[RSI_STATUS_SIZE];
        QCOMPARE(rsiGetStatus(link.channel, status), 0);
        QCOMPARE(rsiBeep(link.channel, 7, 7), 0);
        QCOMPARE(rsiBeep(link.channel, 5, 3), 0);
        // The extra parentheses keep the preprocessor from splitting the list at its commas into
        // several macro arguments.
        QCOMPARE(link.terminal.beeps(), (QList<QPair<int, int>>{{7, 7}, {5, 3}}));
        QCOMPARE(rsiCalibrate(link.channel), 0);
        QCOMPARE(link.terminal.calibrationCount(), 1);
    }

    // The last two columns are the values expected in status bytes 40 (done) and 44 (failed). An
    // enrollment aborted by the desk sets neither, so both stay 0.
    void enrollment_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("doneByte");
        QTest::addColumn<int>("failedByte");
        QTest::newRow("template") << QStringLiteral("template") << false << 1 << 0;
        QTest::newRow("time-out at terminal") << QStringLiteral("timeout") << false << 0 << 1;
        QTest::newRow("cancelled at terminal") << QStringLiteral("cancel") << false << 0 << 1;
        QTest::newRow("aborted by the desk") << QStringLiteral("template") << true << 0 << 0;
    }

    void enrollment()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, abort);
        QFETCH(int, doneByte);
        QFETCH(int, failedByte);
        EmulatedLink link;
        // The outcome arrives 150 ms after the enrollment starts. The first status is read at once
        // and must show nothing yet; the second follows a wait of 250 ms.
        link.terminal.setEnrollment(150, outcome);
        QVERIFY(link.connect());
        uint8_t buf[RSI_LAST_TEMPLATE_SIZE];
        // Before any enrollment there is no last template to fetch.
        QVERIFY(rsiGetLastTemplate(link.channel, buf) != 0);
        QCOMPARE(rsiEnrollUser(link.channel, 0), 0);
        uint8_t status[RSI_STATUS_SIZE] = {};
        QCOMPARE(rsiGetStatus(link.channel, status), 0);
        QCOMPARE(status[40] | status[44], 0);
        if (abort)
            QCOMPARE(rsiAbortCommand(link.channel), 0);
        QTest::qWait(250);
        QCOMPARE(rsiGetStatus(link.channel, status), 0);
        QCOMPARE(int(status[40]), doneByte);
        QCOMPARE(int(status[44]), failedByte);
        // A template can be fetched exactly when the done byte is set. Its nine bytes start at
        // offset 2 of the buffer and must not all be zero.
        QCOMPARE(rsiGetLastTemplate(link.channel, buf) == 0, doneByte == 1);
        if (doneByte)
            QVERIFY(bytesOf(buf + 2, 9) != QByteArray(9, '\0'));
    }

    void requestLogKeepsCallOrder()
    {
        EmulatedLink link;
        link.terminal.seedUsers(1);
        QVERIFY(link.connect());
        // Clearing the log after connecting leaves out whatever the connect itself requested, so
        // that exactly the three calls below are expected.
        link.terminal.clearRequestLog();
        const auto id = idOf("1");
        uint8_t rec[RSI_USER_RECORD_SIZE];
        QCOMPARE(rsiEnterIdleMode(link.channel), 0);
        QVERIFY(link.terminal.idle());
        QCOMPARE(rsiGetUserRecord(link.channel, id.data(), rec), 0);
        QCOMPARE(rsiResume(link.channel), 0);
        QVERIFY(!link.terminal.idle());
        QCOMPARE(link.terminal.requestLog(), QStringList({"rsiEnterIdleMode", "rsiGetUserRecord", "rsiResume"}));
    }

    void terminalFaults()
    {
        EmulatedLink link;
        // With 300 users, bank 1 holds 44 records, so its failure below comes from the fault and
        // not from an empty bank.
        link.terminal.seedUsers(300);
        tv::emu::TerminalFaults faults;
        faults.refuseIdle = true;
        faults.failDataBank = 1;
        // The faulty user is named by all ten digits, while idOf takes the short form 42 for the
        // same ID.
        faults.failUserId = QStringLiteral("0000000042");
        link.terminal.setFaults(faults);
        QVERIFY(link.connect());
        QCOMPARE(rsiEnterIdleMode(link.channel), RSI_ERR_TERMINAL + 7);
        char text[RSI_ERROR_TEXT_SIZE];
        QCOMPARE(rsiGetLastErrorText(link.channel, text, sizeof text), 0);
        // The text names the call, the reader, the endpoint and the terminal's status. The port is
        // filled in from the emulator, not fixed in the test.
        QCOMPARE(QString::fromLatin1(text),
                 QStringLiteral("rsiEnterIdleMode: reader 1 at 127.0.0.1:%1 refused the request: busy (status 7)")
                     .arg(link.emulator.tcpPort(0)));
        uint8_t block[RSI_DATA_BANK_SIZE], rec[RSI_USER_RECORD_SIZE];
        QCOMPARE(rsiGetDataBank(link.channel, 0, block), 0);
        QVERIFY(rsiGetDataBank(link.channel, 1, block) != 0);
        const auto id41 = idOf("41"), id42 = idOf("42");
        QCOMPARE(rsiGetUserRecord(link.channel, id41.data(), rec), 0);
        QVERIFY(rsiGetUserRecord(link.channel, id42.data(), rec) != 0);
    }

    void connectionFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("expected");
        QTest::newRow("answers as another reader") << 0 << RSI_ERR_READER;
        QTest::newRow("drops after requests") << 1 << RSI_ERR_IO;
        QTest::newRow("corrupt answer") << 2 << RSI_ERR_PROTOCOL;
    }

    // The request made by connect() counts as the first. With the drop set at 2, the second
    // request is still answered and the third fails; with the corrupt answer set at 3, the third
    // fails and the fourth works. The wrong reader ID shows at once, so that row skips the extra
    // request.
    void connectionFaults()
    {
        QFETCH(int, fault);
        QFETCH(int, expected);
        EmulatedLink link;
        QVERIFY(link.connect());
        tv::emu::TerminalFaults faults;
        if (fault == 0)
            faults.answerAsReaderId = 2;
        else if (fault == 1)
            faults.dropAfterRequests = 2;
        else
            faults.corruptAnswer = 3;
        link.terminal.setFaults(faults);
        uint8_t info[RSI_READER_INFO_SIZE];
        if (fault != 0)
            QCOMPARE(rsiGetReaderInfo(link.channel, info), 0); // the second request on this connection
        QCOMPARE(rsiGetReaderInfo(link.channel, info), expected);
        if (fault == 1) // the line is gone for good
            QCOMPARE(rsiGetReaderInfo(link.channel, info), RSI_ERR_IO);
        else if (fault == 2) // the next answer is sound again
            QCOMPARE(rsiGetReaderInfo(link.channel, info), 0);
    }

    void closedOrUnknownChannelFails()
    {
        EmulatedLink link;
        QVERIFY(link.connect());
        QCOMPARE(rsiCloseWsock(link.channel), 0);
        uint8_t info[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(link.channel, info), RSI_ERR_CHANNEL);
        // Closing a channel twice is an error the library reports.
        QVERIFY(rsiCloseWsock(link.channel) != 0);
        // The handle is closed by now, so the link is left without one.
        link.channel = 0;
        QCOMPARE(rsiEnterIdleMode(0), RSI_ERR_CHANNEL);
    }

    void noListenerGivesNoChannel()
    {
        tv::emu::Emulator e;
        tv::emu::EmulatedTerminal& t = e.addTerminal();
        Q_UNUSED(t);
        // Starting and stopping an emulator yields a port number that was just in use and has no
        // listener any more.
        QVERIFY(e.start(nullptr));
        const int port = e.tcpPort(0);
        e.stop();
        // rsiInitWsock returns a channel, so here 0 means failure, the reverse of the request
        // functions. An empty host and port 0 must fail in the same way.
        QCOMPARE(rsiInitWsock("127.0.0.1", port), 0);
        QCOMPARE(rsiInitWsock("", 3001), 0);
        QCOMPARE(rsiInitWsock("127.0.0.1", 0), 0);
    }
};

// Supplies a main() without a GUI. The moc output is included below because the Q_OBJECT class is
// defined in a source file, not in a header.
QTEST_GUILESS_MAIN(RsiTcpTest)
#include "RsiTcpTest.moc"
