// A converted menu reaches the emulated terminal through rsiLoadFkeyFromFile; malformed blocks do not.
#include "EmulatedLink.h"
#include "FkeyBlock.h"
#include "FkeyConverter.h"

#include <QtTest>

namespace {

// Returns an empty path if the file cannot be written in full. The QFile is closed on return, so
// the bytes are on disk before the caller opens the path.
QString writeBlock(const QTemporaryDir& dir, const QByteArray& block)
{
    const QString path = dir.filePath(QStringLiteral("BAD.BIN"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size())
        return {};
    return path;
}

// Runs a small valid menu through the real converter and returns the resulting block, with the
// path of the .BIN in binPath. Any failure gives an empty array, so callers should check the size
// or a later result. The files live only as long as dir.
QByteArray converted(const QTemporaryDir& dir, QString* binPath)
{
    const QString text = dir.filePath(QStringLiteral("menu.txt"));
    QFile f(text);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("[F1] Department\n100 Sales\n200 Warehouse\n[F4] Job\n7 Assembly\n");
    // Closing flushes the buffered text; the converter opens the file by name and could otherwise
    // read it incomplete.
    f.close();
    const auto r = tv::FkeyConverter::convertFile(text);
    if (r.outcome != tv::FkeyConverter::Outcome::Converted)
        return {};
    *binPath = r.binPath;
    QFile bin(r.binPath);
    return bin.open(QIODevice::ReadOnly) ? bin.readAll() : QByteArray();
}

} // namespace

class FkeyEmulatorTest : public QObject {
    Q_OBJECT

private slots:
    void terminalKeepsAConvertedMenu()
    {
        EmulatedLink link(QStringLiteral("HP4K"));
        QVERIFY(link.connect());
        QTemporaryDir dir;
        QString bin;
        const QByteArray block = converted(dir, &bin);
        // Also catches a failed conversion, which comes back as an empty array, before its path is
        // used.
        QCOMPARE(block.size(), 4096);
        QCOMPARE(rsiLoadFkeyFromFile(link.channel, QFile::encodeName(bin).constData()), 0);
        QCOMPARE(link.terminal.fkeyData(), block);

        const QByteArray clear = tv::FkeyBlock::clearBlock();
        // This call takes the block from memory and has no length argument, so the buffer must
        // hold the full 4096 bytes.
        QCOMPARE(rsiHereIsFkeyData(link.channel, reinterpret_cast<const uint8_t*>(clear.constData())), 0);
        QCOMPARE(link.terminal.fkeyData(), clear);
    }

    void terminalRefusesMalformedBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QByteArray good = tv::FkeyBlock::clearBlock();
        QTest::newRow("all FF") << QByteArray(4096, char(0xFF));
        QTest::newRow("all M") << QByteArray(4096, 'M');
        QTest::newRow("zeros") << QByteArray(4096, 0);
        // An end offset of 0x30, or 48, leaves 20 bytes after 28: exactly one item record, but no
        // key to own it. In the next row the stray byte at 100 lies beyond the end offset of 28.
        QTest::newRow("items without keys") << QByteArray(good).replace(26, 2, QByteArray::fromHex("3000"));
        QTest::newRow("data after the end") << QByteArray(good).replace(100, 1, "A");
    }

    void terminalRefusesMalformedBlocks()
    {
        QFETCH(QByteArray, block);
        EmulatedLink link(QStringLiteral("HP2K"));
        QVERIFY(link.connect());
        QTemporaryDir dir;
        QString bin;
        // A good menu is loaded first, so that the last check can show a refused block leaves the
        // terminal's stored menu untouched.
        const QByteArray kept = converted(dir, &bin);
        QCOMPARE(rsiLoadFkeyFromFile(link.channel, QFile::encodeName(bin).constData()), 0);

        const QString bad = writeBlock(dir, block);
        QVERIFY(!bad.isEmpty());
        // Both ways in, from a file and from memory, must refuse the block with the same code,
        // 102.
        QCOMPARE(rsiLoadFkeyFromFile(link.channel, QFile::encodeName(bad).constData()), 102);
        QCOMPARE(rsiHereIsFkeyData(link.channel, reinterpret_cast<const uint8_t*>(block.constData())), 102);
        QCOMPARE(link.terminal.fkeyData(), kept);
    }
};

QTEST_GUILESS_MAIN(FkeyEmulatorTest)
#include "FkeyEmulatorTest.moc"
