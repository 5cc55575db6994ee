/*
 * Signs an archive with a freshly generated key pair, then damages the archive, the signature, the
 * key or the offer and checks that verification refuses with a fitting reason. Publishing is
 * tested from end to end with the same keys. The key pair is made once in initTestCase(), while
 * each verification row writes and signs the archive anew, so damage from one row does not reach
 * the next.
 */
#include "update/UpdateSignature.h"
#include "update/VersionFile.h"

#include <QCryptographicHash>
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
        // The file is flushed and closed when f goes out of scope, so callers can sign or verify
        // it straight away.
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
        // Masks out the group and other read bits; the private key must have neither of them set.
        QCOMPARE(QFile(priv).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void verification_data()
    {
        // The text in this column selects the step in verification() that does the damage. The
        // reason is matched by substring, and an empty part matches any reason, so the good row
        // does not test it.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("good") << "" << true << "";
        QTest::newRow("missing signature") << "nosig" << false << "not signed";
        QTest::newRow("other key") << "otherkey" << false << "not valid";
        QTest::newRow("tampered archive") << "tamper" << false << "not valid";
        QTest::newRow("longer archive") << "append" << false << "not valid";
        QTest::newRow("truncated signature") << "shortsig" << false << "not valid";
        QTest::newRow("missing public key") << "nokey" << false << "update key is missing";
        QTest::newRow("public key not a key") << "badkey" << false << "not an Ed25519";
        // Here the signature itself is intact. The refusal comes from comparing the signed version
        // with the offered one, which stops a genuine older archive from being passed off as a
        // newer one.
        QTest::newRow("offered as another version") << "otherversion" << false << "signed as version 2.0.0.0";
        QTest::newRow("offered with another size") << "othersize" << false << "signed with a size of 100000 bytes";
        QTest::newRow("signed version edited") << "editversion" << false << "not valid";
        QTest::newRow("signed size edited") << "editsize" << false << "not valid";
        QTest::newRow("line breaks changed") << "crlf" << false << "not valid";
        QTest::newRow("oversized signature file") << "bigsig" << false << "not valid";
    }
    void verification()
    {
        QFETCH(QString, damage);
        QFETCH(bool, ok);
        QFETCH(QString, reasonPart);
        QByteArray content(100000, 'z');
        write(archive, content);
        const QString sig = archive + ".sig";
        // Removes the signature of the previous row, so the file read below can only come from
        // this call.
        QFile::remove(sig);
        QString error;
        QVERIFY2(SignUpdateFile(archive, "2.0.0.0", priv, sig, &error), qPrintable(error));
        QFile f(sig);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray signature = f.readAll();
        f.close();
        // The signature file is text. Its first four lines are a fixed title, the version, the
        // size in bytes and the archive's SHA-256 in hex; what follows them is not compared here.
        QCOMPARE(signature.split('\n').mid(0, 4),
                 (QList<QByteArray>{"Tallyvane update", "2.0.0.0", "100000",
                                    QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()}));
        QString key = pub;
        QString offeredVersion = "2.0.0.0";
        qint64 offeredSize = 100000;
        if (damage == "nosig")
            QFile::remove(sig);
        // The archive stays signed with the first private key and is checked against the public
        // half of a second pair.
        if (damage == "otherkey") {
            QVERIFY(GenerateUpdateKeyPair(dir.filePath("p2"), dir.filePath("k2.pem")));
            key = dir.filePath("k2.pem");
        }
        // One byte changes and the length stays at 100000, so a size check cannot notice it; the
        // hash has to.
        if (damage == "tamper") {
            content[5000] = 'y';
            write(archive, content);
        }
        if (damage == "append")
            write(archive, content + "more");
        if (damage == "shortsig")
            write(sig, signature.left(signature.size() - 2));
        if (damage == "nokey")
            key = dir.filePath("absent.pem");
        // The file exists and has the PEM markers, so this gets past the missing-key case and
        // fails when the key is read.
        if (damage == "badkey") {
            key = dir.filePath("bad.pem");
            write(key, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
        }
        if (damage == "otherversion")
            offeredVersion = "2.0.0.1";
        if (damage == "othersize")
            offeredSize = 100001;
        // The offer is changed along with the signed text, so the two versions agree again. The
        // edit can only be caught by the signature over the text.
        if (damage == "editversion") {
            write(sig, QByteArray(signature).replace("\n2.0.0.0\n", "\n2.0.0.1\n"));
            offeredVersion = "2.0.0.1";
        }
        // Archive, edited text and offer all say 100004 bytes, that is 100000 plus the four of
        // "more". Comparing sizes therefore finds nothing wrong.
        if (damage == "editsize") {
            write(archive, content + "more");
            write(sig, QByteArray(signature).replace("\n100000\n", "\n100004\n"));
            offeredSize = 100004;
        }
        // The signature covers exact bytes, so CRLF breaks void it although every field still
        // reads the same.
        if (damage == "crlf")
            write(sig, QByteArray(signature).replace("\n", "\r\n"));
        // The added bytes alone equal the limit, so together with the signature the file is over
        // it.
        if (damage == "bigsig")
            write(sig, signature + QByteArray(MaxSignatureFileBytes, '\n'));
        const SignatureCheck check = VerifyUpdateSignature(archive, sig, key, offeredVersion, offeredSize);
        QCOMPARE(check.ok, ok);
        QVERIFY2(check.reason.contains(reasonPart), qPrintable(check.reason));
        // In the two offer rows the signature verifies and only the comparison fails, so the
        // manifest is filled although ok is false. The other failing rows promise nothing about
        // it.
        if (ok || damage == "otherversion" || damage == "othersize") {
            // what the signature vouches for is known once it verifies
            QCOMPARE(check.manifest.version, QStringLiteral("2.0.0.0"));
            QCOMPARE(check.manifest.size, 100000);
        }
    }

    // The version takes one line of the signed text. A break inside it would move the later fields
    // down: "2.0\n1.0" would put 1.0 where the size is read. An empty version is refused too.
    void versionMustBeOneLine()
    {
        write(archive, "x");
        QString error;
        QVERIFY(!SignUpdateFile(archive, "2.0\n1.0", priv, archive + ".sig", &error));
        QVERIFY(!SignUpdateFile(archive, "", priv, archive + ".sig", &error));
        QVERIFY(!error.isEmpty());
    }

    void publishWritesArchiveSignatureAndVersionFile()
    {
        write(archive, QByteArray(1048576, 'a'));
        // The test does not create this folder; PublishUpdate has to.
        const QString out = dir.filePath("server");
        QString error;
        QVERIFY2(PublishUpdate(archive, priv, out, "2.0.0.0", "Spring release", "https://example.com/dl", &error),
                 qPrintable(error));
        QFile latest(QDir(out).filePath("latest.txt"));
        QVERIFY(latest.open(QIODevice::ReadOnly));
        // The size line is the archive's byte count, 1048576, which is also the size the signature
        // check below is offered.
        QCOMPARE(SplitTextLines(latest.readAll()),
                 (QStringList{"2.0.0.0", "Spring release", "1048576", "https://example.com/dl"}));
        QVERIFY(VerifyUpdateSignature(QDir(out).filePath("updates.zip"), QDir(out).filePath("updates.zip.sig"), pub,
                                      "2.0.0.0", 1048576)
                    .ok);
    }
};

QTEST_GUILESS_MAIN(UpdateSignatureTest)
#include "UpdateSignatureTest.moc"
