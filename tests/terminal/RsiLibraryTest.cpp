// Binding the terminal library by name: the built library, a missing file and
// a library that lacks a function.
#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

#include "TestContext.h"

#include <QtTest>

using namespace tv;

// Tries to fill an RsiLibrary from a path and checks the outcome, the text and what a session
// makes of it. BindRsiLibrary returns false with a text when it cannot bind and sets the bound
// flag when it can; BindRsiLibraryAtStartup starts from the program folder instead of a full path.
// The tests use their own local RsiLibrary, so they do not depend on the order they run in.
class RsiLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void missingLibraryOrFunction_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("/no/such/folder/librsidll32.so");
        QTest::newRow("no file")
            << none << QStringLiteral("The terminal communication library \"%1\" could not be loaded: ").arg(none);
        QTest::newRow("lacks a function")
            << QStringLiteral(TV_PARTIAL_RSI_LIBRARY)
            << QStringLiteral("The terminal communication library \"%1\" has no function \"rsiOpenDirectChannel\".")
                   .arg(QStringLiteral(TV_PARTIAL_RSI_LIBRARY));
    }

    void missingLibraryOrFunction()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QString missing;
        RsiLibrary library;
        QVERIFY(!BindRsiLibrary(path, library, &missing));
        // Compares just the beginning, because the text for a missing file ends in a colon that
        // leaves room for a reason.
        QVERIFY2(missing.startsWith(message), qPrintable(missing));
        QVERIFY(!library.bound);

        // Unbound, the session fails with a text instead of calling through a null pointer.
        TDM_HandPunch session(library);
        // A supported connection type, so the connect fails on the unbound library and not on the
        // type check.
        session.Connection().ConnectionType = ctEthernet;
        QString text;
        bool typeValid = false;
        QVERIFY(!session.HandPunch_ConnectToMachine(text, typeValid));
        QCOMPARE(text, QStringLiteral("Exception in [HandPunch_ConnectToMachine]. Error Message: "
                                      "The terminal communication library is not loaded."));
        QVERIFY(!session.ClearUserDatabase(text));
    }

    void startupMessageNamesTheProgramFolder()
    {
        tv::test::TestContext ctx;
        QString message;
        RsiLibrary library;
        QVERIFY(!BindRsiLibraryAtStartup(ctx->ProgramFolder, library, &message));
        QVERIFY(message.contains(ctx.folder() + QStringLiteral("librsidll32.so")));
        QVERIFY(message.endsWith(QStringLiteral("The program cannot run without it and will close now.")));
    }

    void bindsTheBuiltLibrary()
    {
        QString missing;
        RsiLibrary library;
        QVERIFY2(BindRsiLibrary(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/librsidll32.so"), library,
                                &missing),
                 qPrintable(missing));
        QVERIFY(library.bound);
        uint8_t id[5] = {};
        QCOMPARE(library.rsiTextToID("1234", id), 0);
        // Two decimal digits go into a byte, right-aligned: "1234" becomes 00 00 00 12 34.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(id), 5).toHex(), QByteArray("0000001234"));

        // A later failed bind keeps the bound library.
        QVERIFY(!BindRsiLibrary(QStringLiteral(TV_PARTIAL_RSI_LIBRARY), library, &missing));
        QVERIFY(library.bound);
        // Calls through the table once more after the failed bind. "12a" is not a number, so a
        // nonzero code is expected.
        QCOMPARE(library.rsiTextToID("12a", id) != 0, true);
    }
};

QTEST_GUILESS_MAIN(RsiLibraryTest)
#include "RsiLibraryTest.moc"
