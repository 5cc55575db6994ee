// Choosing and converting the function-key menu file with the real fkparse
// in a throwaway program folder, and the converter's failures seen by the
// operator.
#include "operations/FkeyFilePreparation.h"

#include "ScriptedDialogs.h"
#include "TestContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using tv::test::AskedDialog;
using tv::test::ScriptedDialogs;
using tv::test::TestContext;

namespace {

const QByteArray kGoodMenu = "# shop floor\n[F1] Department\n100  Sales\n200  Warehouse\n\n[F4] Break\n10 Lunch\n";
const QByteArray kMalformedMenu = "[F1] Department\n100  Sales\nx1   Warehouse\n";

// States of the converter in the program folder: absent, the real program, a script that exits
// with 5 and prints nothing, one that exits with 0 without writing a file, and one lacking the
// execute permission.
enum class Converter { None, Real, FailsSilently, ProducesNothing, NotExecutable };

// The parts are joined without a separator, so ProgramFolder has to end with a slash.
QString ConverterPath(const AppContext& ctx)
{
    return ctx.ProgramFolder + QStringLiteral("System/fkparse");
}

// Creates missing parent folders and replaces an existing file. A failed check returns from this
// helper only: the test is marked as failed but its remaining lines still run.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An unreadable or missing file gives empty bytes, so comparing the result with a non-empty menu
// also proves that the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Call it at most once for a context: QFile::copy refuses to overwrite an existing target. It
// creates no folders either, so the real converter needs the System folder to be there already.
void InstallConverter(const AppContext& ctx, Converter kind)
{
    const QString target = ConverterPath(ctx);
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    switch (kind) {
    case Converter::None: return;
    case Converter::Real: {
        // With TV_PROGRAM_DIR unset the path becomes "/System/fkparse", and the next check fails
        // showing that path.
        const QString real = qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/System/fkparse");
        QVERIFY2(QFileInfo(real).isExecutable(), qPrintable(real));
        QVERIFY(QFile::copy(real, target));
        QVERIFY(QFile::setPermissions(target, executable));
        return;
    }
    case Converter::FailsSilently:
        WriteFile(target, "#!/bin/sh\nexit 5\n");
        QVERIFY(QFile::setPermissions(target, executable));
        return;
    case Converter::ProducesNothing:
        WriteFile(target, "#!/bin/sh\nexit 0\n");
        QVERIFY(QFile::setPermissions(target, executable));
        return;
    case Converter::NotExecutable:
        WriteFile(target, "#!/bin/sh\nexit 0\n");
        // The script itself would succeed; without the execute permission it cannot be started,
        // which is a different failure from a bad exit code.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        return;
    }
}

} // namespace

// Each test function builds its own context, scripted dialogs and, where needed, source folder, so
// files left in System by one row do not affect the next.
class FkeyFilePreparationTest : public QObject {
    Q_OBJECT

private slots:
    void convertsTextMenuIntoSystemFolder_data();
    void convertsTextMenuIntoSystemFolder();
    void existingCopyIsNotOverwritten();
    void conversionFailureShowsErrorAndSendsNothing_data();
    void conversionFailureShowsErrorAndSendsNothing();
    void binFileIsUsedUnchanged_data();
    void binFileIsUsedUnchanged();
    void cancelledDialogShowsNothing();
};

// binName is the name of the text file with its extension replaced by an upper-case .BIN, whatever
// the case of the original: SHOP.TXT becomes SHOP.BIN.
void FkeyFilePreparationTest::convertsTextMenuIntoSystemFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("binName");

    QTest::newRow("plain") << "menus"
                           << "menu.txt"
                           << "menu.BIN";
    QTest::newRow("upper-case extension") << "menus"
                                          << "SHOP.TXT"
                                          << "SHOP.BIN";
    // Characters a shell would act on stay part of the file name.
    QTest::newRow("blanks, quotes and shell characters") << "my \"fk\" menus"
                                                         << "shop 'floor' \"a\"; $(touch x) & b.txt"
                                                         << "shop 'floor' \"a\"; $(touch x) & b.BIN";
}

void FkeyFilePreparationTest::convertsTextMenuIntoSystemFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, binName);
    TestContext ctx;
    ScriptedDialogs dialogs;
    QTemporaryDir source;
    InstallConverter(ctx, Converter::Real);
    // The folder from the row does not exist yet; WriteFile creates it, quotes and blanks
    // included.
    const QString textFile = source.path() + QLatin1Char('/') + folder + QLatin1Char('/') + fileName;
    WriteFile(textFile, kGoodMenu);

    dialogs.fileAnswers << textFile;
    // Starts as true, so the check for false below passes only if PrepareFkeyFile resets it on
    // success.
    bool errorShown = true;
    const std::optional<QString> sent = PrepareFkeyFile(ctx->ProgramFolder, &errorShown);

    const QString expected = ctx.filePath(QStringLiteral("System/") + binName);
    // The path handed back is the converted file in System, not the text file the operator chose.
    QCOMPARE(sent, std::optional<QString>(expected));
    QVERIFY(!errorShown);
    QCOMPARE(QFileInfo(expected).size(), 4096);
    // The text is copied to System under its own name next to the .BIN, and the operator's
    // original stays as it was.
    QCOMPARE(ReadFile(ctx.filePath(QStringLiteral("System/") + fileName)), kGoodMenu);
    QCOMPARE(ReadFile(textFile), kGoodMenu);
    QVERIFY(dialogs.messageTexts().isEmpty());
    // Exactly one dialog, the file choice: a successful conversion asks and reports nothing else.
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked[0].kind, AskedDialog::OpenFile);
    QCOMPARE(dialogs.asked[0].text, QStringLiteral("Open file"));
    QCOMPARE(dialogs.asked[0].detail, QStringLiteral("Plain Text (*.TXT)|*.txt|Binary File (*.BIN)|*.bin"));
}

void FkeyFilePreparationTest::existingCopyIsNotOverwritten()
{
    TestContext ctx;
    ScriptedDialogs dialogs;
    QTemporaryDir source;
    InstallConverter(ctx, Converter::Real);
    const QString textFile = source.filePath(QStringLiteral("menu.txt"));
    WriteFile(textFile, kGoodMenu);
    // Differs from kGoodMenu, so an overwritten earlier copy would show in the comparison below.
    const QByteArray earlier = "[F2] Earlier menu\n1 Old\n";
    WriteFile(ctx.filePath(QStringLiteral("System/menu.txt")), earlier);

    QString binFile;
    QString errorText;
    // Calls the conversion directly, without the file dialog, and gets the path and the error text
    // through the two last arguments.
    QVERIFY2(ConvertFkeyText(ctx->ProgramFolder, textFile, binFile, errorText), qPrintable(errorText));

    // As menu.txt is taken, the copy becomes menu_0001.txt and the converted file follows it as
    // menu_0001.BIN. The pair shares the number, so no menu.BIN may appear beside the earlier
    // text.
    QCOMPARE(binFile, ctx.filePath(QStringLiteral("System/menu_0001.BIN")));
    QCOMPARE(QFileInfo(binFile).size(), 4096);
    QCOMPARE(ReadFile(ctx.filePath(QStringLiteral("System/menu_0001.txt"))), kGoodMenu);
    QCOMPARE(ReadFile(ctx.filePath(QStringLiteral("System/menu.txt"))), earlier);
    QVERIFY(!QFileInfo::exists(ctx.filePath(QStringLiteral("System/menu.BIN"))));
}

void FkeyFilePreparationTest::conversionFailureShowsErrorAndSendsNothing_data()
{
    QTest::addColumn<Converter>("converter");
    QTest::addColumn<bool>("textExists");
    QTest::addColumn<QByteArray>("menu");
    // %TEXT%, %CONVERTER% and %COPY% stand for the paths of this run.
    QTest::addColumn<QString>("error");

    // The real converter is installed here, so the missing text file is the only possible cause of
    // the error.
    QTest::newRow("text file missing") << Converter::Real << false << QByteArray()
                                       << "Text File \"%TEXT%\" does not exist!";
    QTest::newRow("converter missing") << Converter::None << true << kGoodMenu
                                       << "FKParse Utility File \"%CONVERTER%\" does not exist!";
    // This message is the converter's own output. It names the copy in System, because that is the
    // file fkparse was given, and not the one the operator chose.
    QTest::newRow("malformed menu") << Converter::Real << true << kMalformedMenu
                                    << "fkparse: %COPY%:3: item code \"x1\" is not a number of 1 to 6 digits";
    // With nothing printed, the exit code is all there is to report: exit 5 becomes "Error Code:
    // 5".
    QTest::newRow("converter fails without a message")
        << Converter::FailsSilently << true << kGoodMenu << "Error Code: 5";
    // A .BIN left from an earlier run must not be taken for this menu's.
    QTest::newRow("converter produces nothing")
        << Converter::ProducesNothing << true << kGoodMenu << "FKParse Utility did not produce \"%BIN%\".";
    // A converter that never ran has neither output nor exit code, so a fixed text stands for the
    // failed start.
    QTest::newRow("converter cannot start") << Converter::NotExecutable << true << kGoodMenu
                                            << "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
}

void FkeyFilePreparationTest::conversionFailureShowsErrorAndSendsNothing()
{
    QFETCH(Converter, converter);
    QFETCH(bool, textExists);
    QFETCH(QByteArray, menu);
    QFETCH(QString, error);
    TestContext ctx;
    ScriptedDialogs dialogs;
    QTemporaryDir source;
    InstallConverter(ctx, converter);
    const QString textFile = source.filePath(QStringLiteral("menu.txt"));
    // In the row without a text file the path is still offered as the dialog's answer, but nothing
    // is written there.
    if (textExists)
        WriteFile(textFile, menu);
    const QString staleBin = ctx.filePath(QStringLiteral("System/menu.BIN"));
    // Has the 4096 bytes of a genuine result, so a check of existence or size alone would accept
    // this leftover as the new menu.
    WriteFile(staleBin, QByteArray(4096, '\0'));
    // The paths are known only now that the temporary folders exist. %BIN% is filled in as well,
    // with the path of the leftover file.
    error.replace(QStringLiteral("%TEXT%"), textFile)
        .replace(QStringLiteral("%CONVERTER%"), ConverterPath(ctx))
        .replace(QStringLiteral("%COPY%"), ctx.filePath(QStringLiteral("System/menu.txt")))
        .replace(QStringLiteral("%BIN%"), staleBin);

    dialogs.fileAnswers << textFile;
    // Starts as false, the reverse of the success tests, so that the function itself has to set
    // it.
    bool errorShown = false;
    const std::optional<QString> sent = PrepareFkeyFile(ctx->ProgramFolder, &errorShown);

    QCOMPARE(sent, std::nullopt);
    QVERIFY(errorShown);
    // One message and no more. The two-argument arg() fills both places in a single pass, so a
    // percent sign inside a path or the error text is not taken for a place marker.
    QCOMPARE(dialogs.messageTexts(),
             QStringList{QStringLiteral("Generate BIN file from \"%1\"\r\nError: %2").arg(textFile, error)});
    QCOMPARE(dialogs.asked.last().icon, MsgIcon::Error);
    QCOMPARE(dialogs.asked.last().buttons, MsgButtons::Ok);
    // Once text and converter are both present, the leftover must be gone even if the converter
    // could not start. In the two rows that lack one of them its fate is not checked.
    if (textExists && converter != Converter::None)
        QVERIFY(!QFileInfo::exists(staleBin));
}

void FkeyFilePreparationTest::binFileIsUsedUnchanged_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("lower case") << "menu.bin";
    QTest::newRow("upper case") << "MENU.BIN";
    // The filter chosen in the dialog decides, not the extension: under the binary filter even a
    // .txt file is passed on without conversion.
    QTest::newRow("text file under the binary filter") << "menu.txt";
}

void FkeyFilePreparationTest::binFileIsUsedUnchanged()
{
    QFETCH(QString, fileName);
    TestContext ctx;
    ScriptedDialogs dialogs;
    QTemporaryDir source;
    const QString chosen = source.filePath(fileName);
    // The bytes are arbitrary and no converter is installed, so an attempt to convert could not
    // succeed unnoticed.
    WriteFile(chosen, QByteArray(4096, '\x01'));

    dialogs.fileAnswers << chosen;
    dialogs.fileFilterAnswers << 2; // "Binary File (*.BIN)"
    bool errorShown = true;
    QCOMPARE(PrepareFkeyFile(ctx->ProgramFolder, &errorShown), std::optional<QString>(chosen));
    QVERIFY(!errorShown);
    QVERIFY(dialogs.messageTexts().isEmpty());
    // The chosen file is used where it lies; neither a copy nor a converted file may turn up in
    // System.
    QVERIFY(QDir(ctx.filePath(QStringLiteral("System"))).isEmpty());
}

void FkeyFilePreparationTest::cancelledDialogShowsNothing()
{
    TestContext ctx;
    ScriptedDialogs dialogs;
    // An empty optional as the answer plays the operator cancelling the file dialog.
    dialogs.fileAnswers << std::nullopt;
    bool errorShown = true;
    // Cancelling gives the same empty result as a failed conversion; only errorShown, which must
    // be reset to false here, tells the caller the two apart.
    QCOMPARE(PrepareFkeyFile(ctx->ProgramFolder, &errorShown), std::nullopt);
    QVERIFY(!errorShown);
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(dialogs.messageTexts().isEmpty());
}

// Runs with a QCoreApplication and without a display, which suffices because the dialogs are
// answered by ScriptedDialogs.
QTEST_GUILESS_MAIN(FkeyFilePreparationTest)
#include "FkeyFilePreparationTest.moc"
