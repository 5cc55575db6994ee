// rsiLoadFkeyFromFile takes only a regular file of at most one block: a FIFO,
// a device or a directory is refused without waiting on it.
#include "EmulatedLink.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray clearBlock()
{
    QByteArray block(RSI_FKEY_DATA_SIZE, char(0xFF));
    // Six bytes replace six, so the block keeps its exact size. The pattern also has to differ
    // from what a new terminal holds, as the refused rows rely on that.
    block.replace(22, 6, QByteArray::fromHex("1C001C001C00"));
    return block;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // For empty bytes write() returns 0, which equals the size, so an empty file is created and
    // counts as written. The file is closed when f goes out of scope.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class RsiFkeyFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Makes the file of the given kind; returns its path.
    QString make(const QString& kind)
    {
        // The name comes from the kind, so the rows do not get in each other's way in the shared
        // directory.
        const QString path = m_dir.filePath(kind + QStringLiteral(".bin"));
        // The target of the two link kinds. For "link to a regular file" it is a regular file in
        // spite of its suffix.
        const QString fifo = m_dir.filePath(kind + QStringLiteral(".fifo"));
        if (kind == QLatin1String("regular file"))
            writeFile(path, clearBlock());
        else if (kind == QLatin1String("one byte too many"))
            writeFile(path, clearBlock() + 'x');
        else if (kind == QLatin1String("empty file"))
            writeFile(path, {});
        else if (kind == QLatin1String("large file"))
            writeFile(path, QByteArray(4 * 1024 * 1024, char(0xFF)));
        else if (kind == QLatin1String("directory"))
            QDir().mkpath(path);
        else if (kind == QLatin1String("fifo"))
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        else if (kind == QLatin1String("link to a fifo")) {
            ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
            QFile::link(fifo, path);
        } else if (kind == QLatin1String("link to a regular file")) {
            writeFile(fifo, clearBlock());
            QFile::link(fifo, path);
        } else if (kind == QLatin1String("device"))
            return QStringLiteral("/dev/zero");
        // "missing" matches no branch above, so the path comes back with nothing behind it.
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Well below the 5 seconds the test waits, so a slow answer from the terminal is not taken
        // for a call stuck on the file.
        qputenv("TV_RSI_TIMEOUT_MS", "1000");
        QCOMPARE(rsiStartupWsock(), 0);
    }

    void onlyRegularFilesOfOneBlock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("regular file") << "regular file" << RSI_OK;
        QTest::newRow("link to a regular file") << "link to a regular file" << RSI_OK;
        QTest::newRow("one byte too many") << "one byte too many" << RSI_ERR_FILE;
        QTest::newRow("large file") << "large file" << RSI_ERR_FILE;
        QTest::newRow("empty file") << "empty file" << RSI_ERR_FILE;
        QTest::newRow("directory") << "directory" << RSI_ERR_FILE;
        QTest::newRow("fifo") << "fifo" << RSI_ERR_FILE;
        QTest::newRow("link to a fifo") << "link to a fifo" << RSI_ERR_FILE;
        QTest::newRow("device") << "device" << RSI_ERR_FILE;
        QTest::newRow("missing") << "missing" << RSI_ERR_FILE;
    }

    void onlyRegularFilesOfOneBlock()
    {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        EmulatedLink link(QStringLiteral("HP3K"));
        QVERIFY(link.connect());
        const QString path = make(kind);
        // The call uses this buffer from another thread. It is declared before the future, whose
        // destructor waits for the call, and so outlives it.
        const QByteArray name = QFile::encodeName(path);
        auto call = std::async(std::launch::async, [&] { return rsiLoadFkeyFromFile(link.channel, name.constData()); });
        const bool returned = call.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!returned) { // release a call blocked on a FIFO so the test can end
            // Opening a FIFO for reading blocks until a writer appears; this open is that writer,
            // and closing it gives the reader an end of file. O_NONBLOCK makes the open fail, not
            // wait, when nobody is reading.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        QVERIFY2(returned, "the call waited on the file");
        QCOMPARE(call.get(), expected);
        // Checks both directions: an accepted file must have reached the terminal byte for byte,
        // and a refused one must not have put this block there.
        QCOMPARE(link.terminal.fkeyData() == clearBlock(), expected == RSI_OK);
    }
};

QTEST_GUILESS_MAIN(RsiFkeyFileTest)
#include "RsiFkeyFileTest.moc"
