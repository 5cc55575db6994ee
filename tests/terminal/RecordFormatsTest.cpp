// The text and binary forms of templates and user records.
#include "terminal/FixedText.h"
#include "terminal/TemplateText.h"
#include "terminal/TerminalRecords.h"
#include "terminal/UserRecordLine.h"

#include <QtTest>

using namespace tv;

// Checks the text and binary forms of templates, user record lines and fixed-layout records
// against literal expected values, so a change of layout, padding, letter case or error wording
// shows up as a failed comparison. Qt Test runs a slot once for each row that its _data partner
// adds, and QFETCH picks up the columns by name and type, so the two must agree. The binary
// records and reader information are checked in one slot without rows, where values are built,
// patched and read back in sequence. The class has no fields, so no slot depends on another having
// run.
class RecordFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Reading takes upper, lower and mixed case, while writing gives upper case. That is why the
    // written column is separate from the input text.
    void templateTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("written");
        const QByteArray bytes = QByteArray::fromHex("0A1B2C3D4E5F607182");
        QTest::newRow("upper") << "0A1B2C3D4E5F607182" << bytes << "0A1B2C3D4E5F607182";
        QTest::newRow("lower reads the same") << "0a1b2c3d4e5f607182" << bytes << "0A1B2C3D4E5F607182";
        QTest::newRow("extremes") << "00FF00ff00FF00ff00" << QByteArray::fromHex("00FF00FF00FF00FF00")
                                  << "00FF00FF00FF00FF00";
    }

    // Goes from text to bytes and back from those same bytes, so an error that cancels itself out
    // in both directions is still caught by the comparison with the bytes column.
    void templateTextRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, written);
        uint8_t out[TemplateSize];
        QString error;
        QVERIFY(TemplateTextToBytes(text, out, error));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), TemplateSize), bytes);
        QCOMPARE(TemplateBytesToText(out), written);
    }

    // The length is judged before the digits: anything but 18 characters gets the general message,
    // and 18 characters with a bad pair get the message that quotes it.
    void templateTextErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("17 characters") << "0A1B2C3D4E5F60718"
                                       << "Invalid Hex Template!";
        QTest::newRow("19 characters") << "0A1B2C3D4E5F6071820"
                                       << "Invalid Hex Template!";
        QTest::newRow("empty") << ""
                               << "Invalid Hex Template!";
        QTest::newRow("bad pair") << "0A1B2C3D4E5F6071G2"
                                  << "Error Processing Hex Template: '$G2' is not a valid integer value";
        // ZZ is the second pair and G2 the ninth; the message names ZZ, so the pairs are reported
        // from left to right.
        QTest::newRow("first bad pair wins") << "0AZZ2C3D4E5F6071G2"
                                             << "Error Processing Hex Template: '$ZZ' is not a valid integer value";
        // The blank keeps the length at 18, so the text passes the length check and fails at the
        // eighth pair, " 1". Blanks inside the text are not skipped.
        QTest::newRow("blank in a pair") << "0A1B2C3D4E5F60 182"
                                         << "Error Processing Hex Template: '$ 1' is not a valid integer value";
    }

    void templateTextErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        uint8_t out[TemplateSize];
        // The marker value makes a partial write visible. In the "bad pair" row eight good pairs
        // come before G2, so writing each byte as it is converted would leave 0x0A in out[0].
        std::fill(std::begin(out), std::end(out), 0xEE);
        QString got;
        QVERIFY(!TemplateTextToBytes(text, out, got));
        QCOMPARE(got, error);
        // The output is only written on success.
        QVERIFY(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0xEE; }));
    }

    // Text longer than the field loses its end, and shorter text is filled with blanks on the
    // right: "Ann" in a field of 16 gets 13 of them.
    void padFixedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("padded");
        QTest::newRow("long name cut") << "ABCDEFGHIJKLMNOPQRST" << 16 << "ABCDEFGHIJKLMNOP";
        QTest::newRow("short name padded") << "Ann" << 16 << QStringLiteral("Ann") + QString(13, QLatin1Char(' '));
        QTest::newRow("40-char message cut") << QString(40, QLatin1Char('m')) << 32 << QString(32, QLatin1Char('m'));
        QTest::newRow("empty") << "" << 32 << QString(32, QLatin1Char(' '));
    }

    void padFixedText()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, padded);
        QCOMPARE(PadFixedText(text, length), padded);
        // The byte form must fill the field exactly as well, since records place it at fixed
        // offsets.
        QCOMPARE(PadFixedBytes(text, length).size(), length);
    }

    void userRecordLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("example") << "1234,0A1B2C3D4E5F607182,1,0,0"
                                 << ""
                                 << "1234,0A1B2C3D4E5F607182,1,0,0";
        // Blanks around a field are dropped, and so is one blank piece after the last comma: the
        // line splits into six pieces and five count.
        QTest::newRow("blanks and final comma") << "  1234 , 0A1B2C3D4E5F607182 ,5, 200 ,3,  "
                                                << ""
                                                << "1234,0A1B2C3D4E5F607182,5,200,3";
        // The ID is written back as a number, so its leading zeros go, while the template keeps
        // the letter case it came with.
        QTest::newRow("download's 10-digit ID") << "0000001234,0a1b2c3d4e5f607182,1,0,0"
                                                << ""
                                                << "1234,0a1b2c3d4e5f607182,1,0,0";
        QTest::newRow("four fields") << "1234,0A1B2C3D4E5F607182,1,0"
                                     << "Invalid User Record Format!"
                                     << "";
        QTest::newRow("six fields") << "1234,0A1B2C3D4E5F607182,1,0,0,0"
                                    << "Invalid User Record Format!"
                                    << "";
        // Dropping the empty piece after the final comma leaves four fields, so an empty time zone
        // can't be given this way.
        QTest::newRow("empty last field after a final comma does not count") << "1234,0A1B2C3D4E5F607182,1,0,"
                                                                             << "Invalid User Record Format!"
                                                                             << "";
        // Only one empty piece at the end is forgiven: seven pieces become six, which is still one
        // too many.
        QTest::newRow("two final commas") << "1234,0A1B2C3D4E5F607182,1,0,0,,"
                                          << "Invalid User Record Format!"
                                          << "";
        QTest::newRow("user ID") << "12x,0A1B2C3D4E5F607182,1,0,0"
                                 << "Invalid Integer Value of UserID!"
                                 << "";
        QTest::newRow("empty user ID") << ",0A1B2C3D4E5F607182,1,0,0"
                                       << "Invalid Integer Value of UserID!"
                                       << "";
        QTest::newRow("16-char template") << "1234,0A1B2C3D4E5F6071,1,0,0"
                                          << "Invalid User Template Length!"
                                          << "";
        QTest::newRow("authority") << "1234,0A1B2C3D4E5F607182,x,0,0"
                                   << "Invalid Integer Value of Authority!"
                                   << "";
        QTest::newRow("reject") << "1234,0A1B2C3D4E5F607182,1,1.5,0"
                                << "Invalid Integer Value of Reject Threshold!"
                                << "";
        QTest::newRow("time zone") << "1234,0A1B2C3D4E5F607182,1,0,z"
                                   << "Invalid Integer Value of Time Zone!"
                                   << "";
    }

    void userRecordLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(QString, normalised);
        UserRecordLine record;
        QString got;
        // Success and an empty error text must go together; callers can rely on either one.
        QCOMPARE(ReadUserRecordLine(line, record, got), error.isEmpty());
        QCOMPARE(got, error);
        if (error.isEmpty())
            QCOMPARE(record.toText(), normalised);
    }

    // Template texts come from files: placeholders inside them are text, and
    // the line reads back as the record it was written from.
    void userRecordLineKeepsTemplateText_data()
    {
        // Had the line been built with chained QString::arg calls, a template of "%2%2..." put in
        // first would have its own markers replaced by the authority that follows. Each template
        // here is 18 characters long, so it also passes the length check on reading, which does
        // not ask for hex digits.
        QTest::addColumn<QString>("idText");
        QTest::addColumn<QString>("templateText");
        QTest::newRow("authority's place") << "1234"
                                           << "%2%2%2%2%2%2%2%2%2";
        QTest::newRow("every place") << "1234"
                                     << "%1%2%3%4%5%6%7%8%9";
        QTest::newRow("in the ID") << "%3"
                                   << "0A1B2C3D4E5F607182";
        QTest::newRow("localised form") << "7"
                                        << "%L3%L4%L5%L2%L1%L9";
    }
    void userRecordLineKeepsTemplateText()
    {
        QFETCH(QString, idText);
        QFETCH(QString, templateText);
        const QString line = UserRecordLine::Format(idText, templateText, 5, 200, 3);
        QCOMPARE(line, idText + "," + templateText + ",5,200,3");
        // toInt gives 0 for text that is not a number, so the "%3" row stops after the check of
        // the written line; reading it back would fail on the user ID.
        if (idText.toInt() == 0)
            return;
        UserRecordLine record;
        QString error;
        QVERIFY2(ReadUserRecordLine(line, record, error), qPrintable(error));
        QCOMPARE(record.Template, templateText);
        QCOMPARE(record.Authority, 5);
        QCOMPARE(record.Reject, 200);
        QCOMPARE(record.TimeZone, 3);
        QCOMPARE(record.toText(), line);
    }

    // One byte each for second, minute, hour, day, month and the year's last two digits, as plain
    // binary: 23:59:58 on 31 December 2024 is 3A 3B 17 1F 0C 18. The 999 milliseconds are cut off,
    // not rounded up, and 2100 gives a year byte of 00, so the century is lost.
    void timeRecord_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("new year's eve") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 999))
                                        << QByteArray::fromHex("3A3B171F0C18");
        QTest::newRow("turn of the century")
            << QDateTime(QDate(2100, 1, 2), QTime(0, 0, 1)) << QByteArray::fromHex("010000020100");
        QTest::newRow("2009") << QDateTime(QDate(2009, 7, 4), QTime(12, 30, 0)) << QByteArray::fromHex("001E0C040709");
    }

    void timeRecord()
    {
        QFETCH(QDateTime, when);
        QFETCH(QByteArray, record);
        const TimeRecord r = TimeRecord::fromDateTime(when);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.bytes.data()), TimeRecordSize), record);
    }

    void binaryRecords()
    {
        // User record layout and "does not exist" whatever the other bytes hold.
        const UserId id{0x00, 0x00, 0x00, 0x12, 0x34};
        const uint8_t templ[TemplateSize] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82};
        // The layout is the ID in bytes 0-4, template in 5-13, authority in 16, reject threshold
        // in 20-21 with the low byte first (0xFFFE becomes FE FF) and time zone in 22. The
        // remaining bytes are zero.
        UserRecord r = UserRecord::make(id, templ, 5, 0xFFFE, 200);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.bytes.data()), UserRecordSize).toHex().toUpper(),
                 QByteArray("00000012340A1B2C3D4E5F607182000005000000FEFFC800"));
        QVERIFY(r.exists());
        QCOMPARE(r.templateText(), QStringLiteral("0A1B2C3D4E5F607182"));
        QCOMPARE(r.authority(), 5);
        QCOMPARE(r.reject(), uint16_t(0xFFFE));
        QCOMPARE(r.timeZone(), uint8_t(200));
        std::fill(r.bytes.begin(), r.bytes.begin() + UserIdSize, 0);
        QVERIFY(!r.exists());

        // Extended record: the name at 42-57, every other byte kept.
        ExtUserRecord ext;
        // A filler other than zero or blank shows any write outside the name; bytes 41 and 58 are
        // its direct neighbours. The name is cut to 16 characters and is read back with its
        // trailing blank.
        ext.bytes.fill(0x77);
        ext.setName(QStringLiteral("Employee With A Long Name"));
        QCOMPARE(ext.name(), QStringLiteral("Employee With A "));
        QCOMPARE(ext.bytes[41], uint8_t(0x77));
        QCOMPARE(ext.bytes[58], uint8_t(0x77));

        const UserMessageRecord m = UserMessageRecord::make(id, QString(40, QLatin1Char('x')));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.bytes.data()) + UserIdSize, MessageLength),
                 QByteArray(32, 'x'));

        // Both arrays start with 1, and elements left out of the second are zero, so the two
        // differ in byte 1 alone and that byte must turn the answer.
        const uint8_t full[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t notFull[8] = {1, 1, 0, 0};
        QVERIFY(MessagePoolFull(full));
        QVERIFY(!MessagePoolFull(notFull));

        // Reader information fields and the words the classifiers take.
        ReaderInfo info;
        info.bytes[0] = 0x40;
        info.bytes[1] = 0x03;
        // Copies exactly 20 bytes, to offsets 2-21, without the literal's closing zero. The two
        // zero bytes inside must survive in promDate, so its text has to be taken by length and
        // not up to the first zero.
        std::memcpy(info.bytes.data() + 2, "2006/04/12\0\0 10:30  ", 20);
        // Numbers are stored low byte first: 39 30 is 0x3039, or 12345, and 2C 01 further down is
        // 0x012C, or 300. FF FF must read as 65535, which a signed 16-bit value would turn into
        // -1.
        info.bytes[40] = 0x39;
        info.bytes[41] = 0x30;
        info.bytes[46] = 0xFF;
        info.bytes[47] = 0xFF;
        info.bytes[50] = 0x2C;
        info.bytes[51] = 0x01;
        QCOMPARE(info.promDate().size(), 20);
        QCOMPARE(info.promDate().at(10), QChar(0));
        QCOMPARE(info.serialNumber(), 12345u);
        QCOMPARE(info.userCapacity(), uint16_t(65535));
        QCOMPARE(info.usersEnrolled(), uint16_t(300));
        // The mask leaves just bytes 0 and 1, 40 03, in the low half of the word; the bits above
        // them are not part of this check.
        QCOMPARE(info.words().words[0] & 0xFFFF, 0x0340u);

        const auto block = FkeyClearBlock();
        for (int i = 0; i < FkeyBlockSize; ++i) {
            // Bytes 22, 24 and 26 hold 0x1C and bytes 23, 25 and 27 hold zero; the rest of the
            // block is 0xFF.
            const uint8_t expected = (i >= 22 && i <= 27) ? (i % 2 == 0 ? 0x1C : 0x00) : 0xFF;
            QCOMPARE(block[std::size_t(i)], expected);
        }

        // The template sits in bytes 2-10. The 0xEE bytes on both sides would appear in the text
        // if the offset or length were wrong.
        std::array<uint8_t, LastTemplateSize> enrolled{0xEE, 0xEE, 0x0A, 0x1B, 0x2C, 0x3D,
                                                       0x4E, 0x5F, 0x60, 0x71, 0x82, 0xEE};
        QCOMPARE(LastTemplateText(enrolled), QStringLiteral("0A1B2C3D4E5F607182"));
    }

    // Both counts are what fits into 4096 bytes: 53 records of 77 bytes take 4081, and 256 records
    // of 16 fill it exactly. HP4K alone has the long record here, and an unknown model name falls
    // back to the short one.
    void dataBankLayout_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("perBank");
        QTest::newRow("HP4K") << "HP4K" << 77 << 53;
        for (const char* m : {"HP2K", "HP3K", "HKCR", "HKII", "SPECIAL", "Unknown"})
            QTest::newRow(m) << QString::fromLatin1(m) << 16 << 256;
    }

    void dataBankLayout()
    {
        QFETCH(QString, model);
        QFETCH(int, recordSize);
        QFETCH(int, perBank);
        QCOMPARE(DataBank::recordSize(model), recordSize);
        QCOMPARE(DataBank::recordsPerBank(model), perBank);
        // Covers a zero byte and one below 0x10, which must each keep two digits.
        const uint8_t record[3] = {0x00, 0xAB, 0x0F};
        QCOMPARE(DataBank::hexText(record, 3), QStringLiteral("00AB0F"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RecordFormatsTest)
#include "RecordFormatsTest.moc"
