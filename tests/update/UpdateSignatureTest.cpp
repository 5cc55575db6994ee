#include "update/UpdateSignature.h"
#include "update/VersionFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;

class UpdateSignatureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString priv, pub, archive;

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        priv = dir.filePath("update-private.pem");
        pub = dir.filePath("update-public.pem");
        archive = dir.filePath("updates.zip");
        QString error;
        QVERIFY2(GenerateUpdateKeyPair(priv, pub, &error), qPrintable(error));
        QCOMPARE(QFile(priv).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void verification_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("good") << "" << true << "";
        QTest::newRow("missing signature") << "nosig" << false << "not signed";
        QTest::newRow("other key") << "otherkey" << false << "not valid";
        QTest::newRow("tampered archive") << "tamper" << false << "not valid";
        QTest::newRow("truncated signature") << "shortsig" << false << "not valid";
        QTest::newRow("missing public key") << "nokey" << false << "update key is missing";
        QTest::newRow("public key not a key") << "badkey" << false << "not an Ed25519";
    }
    void verification()
    {
        QFETCH(QString, damage);
        QFETCH(bool, ok);
        QFETCH(QString, reasonPart);
        QByteArray content(100000, 'z');
        write(archive, content);
        const QString sig = archive + ".sig";
        QFile::remove(sig);
        QString error;
        QVERIFY2(SignUpdateFile(archive, priv, sig, &error), qPrintable(error));
        QCOMPARE(QFileInfo(sig).size(), 64);
        QString key = pub;
        if (damage == "nosig")
            QFile::remove(sig);
        if (damage == "otherkey") {
            QVERIFY(GenerateUpdateKeyPair(dir.filePath("p2"), dir.filePath("k2.pem")));
            key = dir.filePath("k2.pem");
        }
        if (damage == "tamper") {
            content[5000] = 'y';
            write(archive, content);
        }
        if (damage == "shortsig") {
            QFile f(sig);
            f.open(QIODevice::ReadOnly);
            const QByteArray s = f.readAll();
            f.close();
            write(sig, s.left(63));
        }
        if (damage == "nokey")
            key = dir.filePath("absent.pem");
        if (damage == "badkey") {
            key = dir.filePath("bad.pem");
            write(key, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
        }
        const SignatureCheck check = VerifyUpdateSignature(archive, sig, key);
        QCOMPARE(check.ok, ok);
        QVERIFY2(check.reason.contains(reasonPart), qPrintable(check.reason));
    }

    void publishWritesArchiveSignatureAndVersionFile()
    {
        write(archive, QByteArray(1048576, 'a'));
        const QString out = dir.filePath("server");
        QString error;
        QVERIFY2(PublishUpdate(archive, priv, out, "2.0.0.0", "Spring release", "https://example.com/dl", &error),
                 qPrintable(error));
        QFile latest(QDir(out).filePath("latest.txt"));
        QVERIFY(latest.open(QIODevice::ReadOnly));
        QCOMPARE(SplitTextLines(latest.readAll()),
                 (QStringList{"2.0.0.0", "Spring release", "1048576", "https://example.com/dl"}));
        QVERIFY(
            VerifyUpdateSignature(QDir(out).filePath("updates.zip"), QDir(out).filePath("updates.zip.sig"), pub).ok);
    }
};

QTEST_GUILESS_MAIN(UpdateSignatureTest)
#include "UpdateSignatureTest.moc"
