// The operator's manual names only what the desk has: every caption in double
// quotes (menus, commands, tabs, tree nodes, buttons; "File > Log Off" is a
// menu path) is found in the logged-on desk, and every picture it shows is
// shipped beside it.
#include "app/DeskApplication.h"
#include "app/TFormMain.h"
#include "templates/EmployeeLists.h"

#include "DeskTestContext.h"
#include "LoggedOnDesk.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// An unreadable manual and an empty one both come back as an empty string, so the callers must
// notice it: one test checks isEmpty(), the other ends with no pictures counted.
QString manualText()
{
    QFile file(QStringLiteral(TV_MANUAL_PATH));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A caption as the operator reads it: no accelerator mark, no edge spaces.
QString plain(QString text)
{
    // Each ampersand goes, so "&File" becomes "File". simplified() also folds inner line breaks
    // and runs of blanks into one space, so a label wrapped over two lines still equals its
    // one-line form.
    return text.remove(QLatin1Char('&')).simplified();
}

// Everything the logged-on desk shows as a caption, its menus included.
QSet<QString> deskCaptions(TFormMain& form)
{
    QSet<QString> captions;
    const auto addActions = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            captions << plain(action->text());
            if (QMenu* menu = action->menu())
                captions << plain(menu->title());
        }
    };
    // Finds the actions the form owns, even those that sit in no menu. The widget loop below adds
    // actions of popups and windows that are not the form's children; the set absorbs what is met
    // twice.
    addActions(form.findChildren<QAction*>());
    for (QWidget* widget : QApplication::allWidgets()) {
        addActions(widget->actions());
        if (auto* menu = qobject_cast<QMenu*>(widget))
            captions << plain(menu->title());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            captions << plain(button->text());
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            captions << plain(box->title());
        if (auto* label = qobject_cast<QLabel*>(widget))
            captions << plain(label->text());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                captions << plain(tabs->tabText(i));
        // The iterator also walks nested items, so child nodes count as well as top-level ones;
        // only column 0 is read.
        if (auto* tree = qobject_cast<QTreeWidget*>(widget))
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                captions << plain((*it)->text(0));
    }
    // Widgets without text have put in the empty string. Left there, it would match an empty path
    // part, such as the one after "File > ".
    captions.remove(QString());
    return captions;
}

// The manual's text outside code: fenced blocks and `code` spans removed.
QString prose(QString text)
{
    // Fenced blocks must go first: the span pattern would otherwise pair up the backticks of the
    // fences themselves. The lazy match ends at the nearest closing fence, so prose between two
    // blocks survives.
    text.remove(QRegularExpression(QStringLiteral("```.*?```"), QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("`[^`]*`")));
    return text;
}

} // namespace

class ManualMatchesDeskTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase() { dbs.start(); }

    void everyQuotedCaptionIsInTheDesk()
    {
        const QString manual = manualText();
        QVERIFY2(!manual.isEmpty(), TV_MANUAL_PATH);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        ScriptedDialogs dialogs;
        DeskTestContext program;
        // The form is built on the desk of program, so it is declared after it and destroyed
        // before it.
        std::unique_ptr<TFormMain> form = LoggedOnDesk(program, cs);
        QVERIFY(form->isOnline());
        const QSet<QString> captions = deskCaptions(*form);

        QStringList missing;
        int named = 0;
        static const QRegularExpression quoted(QStringLiteral("\"([^\"\\n]+)\""));
        // simplified() turns the manual into one long line, so a caption broken over two lines is
        // still matched although the pattern refuses line breaks.
        for (const QRegularExpressionMatch& match : quoted.globalMatch(prose(manual).simplified())) {
            // "File > Log Off" is looked up as "File" and "Log Off" separately; that the one lies
            // inside the other is not checked.
            for (const QString& part : match.captured(1).split(QStringLiteral(" > "))) {
                ++named;
                if (!captions.contains(part.simplified()))
                    missing << part;
            }
        }
        // Without a lower bound, a manual with no quoted captions would pass with nothing
        // compared. Parts are counted, so a two-step menu path adds two.
        QVERIFY2(named > 40, "the manual names the desk's commands and tabs in double quotes");
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the desk: ") + missing.join(QStringLiteral(" | "))));

        // The daily job is covered: these captions are named.
        for (const char* needed : {"Transactions", "Poll Raw Data", "Export CSV ...", "Templates Database",
                                   "Machine Settings", "Machine Information", "Templates Backup", "Duplicate Machine"})
            QVERIFY2(manual.contains(QLatin1Char('"') + QLatin1String(needed) + QLatin1Char('"')), needed);
    }

    void everyPictureIsShipped()
    {
        const QString manual = manualText();
        static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
        int pictures = 0;
        for (const QRegularExpressionMatch& match : picture.globalMatch(manual)) {
            ++pictures;
            // Picture paths are resolved against the manual's own folder, not the folder the test
            // runs in.
            const QString path = QFileInfo(QStringLiteral(TV_MANUAL_PATH)).dir().filePath(match.captured(1));
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            // Loading the picture catches a file that exists but cannot be decoded.
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        }
        // Fails when the manual could not be read or shows no picture, cases in which the loop
        // checks nothing.
        QVERIFY(pictures > 0);
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before the test creates widgets, and main is written out
    // so that it is a DeskApplication.
    DeskApplication app(argc, argv);
    ManualMatchesDeskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ManualMatchesDeskTest.moc"
