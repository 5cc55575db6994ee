// Pictures of the desk for reviewers and the manual: every page of the tree
// and every tab of the machine and group pages, in every shipped skin, taken
// from the live window on the installation's system database (a demo
// network), and the batch window of a "Poll Raw Data" over the group "Demo
// Terminals" (which fills their Transactions tabs).
//
//   desk-screenshots --program DIR --operator NAME --out DIR
//
// It logs on as the named operator without a password, so it is a build tool
// and never part of the program folder.

#include "app/DeskContext.h"
#include "app/DeskStartup.h"
#include "app/TFormMain.h"
#include "base/DialogSeam.h"
#include "network/NetworkTreeView.h"
#include "network/TreeNodeTag.h"
#include "operations/TFormProgress.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

using namespace tv;

// Answers every question with its safe choice and tells what was asked.
class UnattendedDialogs final : public DialogSeam {
public:
    // The text goes to stderr, as nobody is there to read a window. Cancel is preferred where the
    // buttons offer it, otherwise No; Ok is returned where it is the sole button.
    MsgResult message(MsgIcon, MsgButtons buttons, const QString& text, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::OkCancel:
        case MsgButtons::YesNoCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoDefaultNo: return MsgResult::No;
        }
        return MsgResult::Cancel;
    }
    // An empty optional from these three means no input and no file, so the run is never held up
    // by a dialog.
    std::optional<QString> inputText(const InputRequest&) override { return std::nullopt; }
    std::optional<QString> openFile(FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogRequest&) override { return std::nullopt; }
};

// Makes a file name part from a caption: lower case, with each run of other characters turned into
// one hyphen. "  Poll Raw Data" first becomes "-poll-raw-data".
QString slug(const QString& text)
{
    QString out;
    for (const QChar c : text.toLower())
        out += c.isLetterOrNumber() ? c : QLatin1Char('-');
    while (out.contains(QStringLiteral("--")))
        out.replace(QStringLiteral("--"), QStringLiteral("-"));
    // Skipping empty sections drops the hyphens at both ends, so "-poll-raw-data" ends as
    // "poll-raw-data".
    return out.section(QLatin1Char('-'), 0, -1, QString::SectionSkipEmpty);
}

// Tests the condition before the first wait, so one that already holds costs no time, and once
// more at the end, so one met during the last slice still counts. qWait keeps events running,
// without which the window could not make progress.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(50);
    return done();
}

bool save(QWidget& window, const QString& file)
{
    // Gives pending layout and paint events time to finish. Event handlers, timers included, can
    // run during this wait.
    QTest::qWait(150);
    const bool ok = window.grab().save(file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

// Polls the demo group's terminals in the batch window and takes its picture
// when the run is done.
void shootBatchWindow(DeskContext& context, TFormMain& form, const QString& file)
{
    // Collects the identities of machine nodes directly below a node with that caption; machines
    // nested deeper are not taken.
    QStringList machines;
    for (QTreeWidgetItemIterator it(form.TreeViewMain); *it; ++it) {
        const QTreeWidgetItem* parent = (*it)->parent();
        if (NetworkTreeView::tagOf(*it).kind == nkMachine && parent
            && parent->text(0) == QLatin1String("Demo Terminals"))
            machines << QString::number(NetworkTreeView::tagOf(*it).identity);
    }
    if (machines.isEmpty())
        return;
    // The timer is a local that must fire while RunBatchOperation is still running the modal
    // window, so it is started before that call.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Until the batch window is the active modal one and its button reads "Done", each tick
        // does nothing and the next one looks again.
        auto* window = qobject_cast<TFormProgress*>(QApplication::activeModalWidget());
        auto* button = window ? window->findChild<QPushButton*>(QStringLiteral("bsSkinButtonClose")) : nullptr;
        if (!button || button->text() != QLatin1String("Done"))
            return;
        // Stopped before the picture because save waits 150 ms with events running; the 100 ms
        // timer would otherwise enter this handler a second time.
        watch.stop();
        if (auto* list = window->findChild<QTreeWidget*>(QStringLiteral("VSTMachines")))
            list->setCurrentItem(list->topLevelItem(0));
        save(*window, file);
        // Closes the modal window, which lets RunBatchOperation return and the tour go on.
        window->done(QDialog::Accepted);
    });
    watch.start(100);
    // Called directly, so neither the machine selection nor the consequence question appears. Both
    // times are 100 ms, against 1000 and 500 in the desk's own menus.
    RunBatchOperation(context.Functions, opPollRawData, machines, {}, {}, true, 100, 100);
}

int shootSkin(DeskContext& context, const QString& skin, const QString& operatorName, const QDir& out)
{
    ApplyProgramSkin(skin);
    const QString prefix = slug(QFileInfo(skin).completeBaseName());
    TFormMain form(context);
    // Replaced before the window is shown, so that the logon takes the given name instead of
    // waiting for a person.
    form.showLogonDialog = [operatorName](QString& name) {
        name = operatorName;
        return true;
    };
    form.resize(1280, 800);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    save(form, out.filePath(prefix + QStringLiteral("-00-logged-off.png")));
    if (!waitFor([&] { return form.isOnline(); }, 15000)) {
        std::fprintf(stderr, "the desk did not log on\n");
        return 1;
    }
    form.TreeViewMain->expandAll();
    shootBatchWindow(context, form, out.filePath(prefix + QStringLiteral("-batch-window-poll.png")));

    // One node per kind is enough: the first machine in the tree stands for all machines.
    QList<int> kindsShot;
    int number = 1;
    for (QTreeWidgetItemIterator it(form.TreeViewMain); *it; ++it) {
        const int kind = NetworkTreeView::tagOf(*it).kind;
        if (kindsShot.contains(kind))
            continue;
        // Noted before the selection is tried, so after a refused selection no other node of that
        // kind is tried.
        kindsShot.append(kind);
        if (!form.TreeViewMain->selectItem(*it))
            continue;
        QTest::qWait(400); // pages that read terminals' figures or names fill in
        // The number is padded to two digits so that files sort in tree order, as in "01". It
        // advances only for nodes that were selected, so a refused one leaves no gap.
        const QString base =
            QStringLiteral("%1-%2-%3").arg(prefix).arg(number++, 2, 10, QLatin1Char('0')).arg(slug((*it)->text(0)));
        auto* tabs = form.NotebookMain->currentWidget()->findChild<QTabWidget*>();
        // These three kinds get one picture per tab; other pages get a single picture even if they
        // contain tabs.
        if ((kind == nkMachine || kind == nkGroup || kind == nkNetwork) && tabs) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                save(form, out.filePath(base + QLatin1Char('-') + slug(tabs->tabText(tab)) + QStringLiteral(".png")));
            }
        } else {
            save(form, out.filePath(base + QStringLiteral(".png")));
        }
    }
    form.EnterOfflineState();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("program"), QStringLiteral("the program folder"), QStringLiteral("dir")},
                       {QStringLiteral("operator"), QStringLiteral("operator to log on as"), QStringLiteral("name"),
                        QStringLiteral("Administrator")},
                       {QStringLiteral("out"), QStringLiteral("folder for the pictures"), QStringLiteral("dir")}});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(QStringLiteral("program")) || !parser.isSet(QStringLiteral("out"))) {
        std::fputs("desk-screenshots needs --program DIR and --out DIR\n", stderr);
        return 2;
    }
    // Installed before the start-up steps, so that a question raised by them is answered too.
    UnattendedDialogs dialogs;
    SetDialogs(&dialogs);

    DeskContext context;
    // The path is built from the --program folder, not from this tool's own location, so the tool
    // can be started from elsewhere.
    InitializeModule(context.App, QDir(parser.value(QStringLiteral("program"))).filePath(QStringLiteral("vanedesk")));
    QString missing;
    if (!BindRsiLibraryAtStartup(context.App.ProgramFolder, context.Rsi, &missing)) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    const QDir out(parser.value(QStringLiteral("out")));
    QDir().mkpath(out.path());
    const QDir skins(context.App.ProgramFolder + QStringLiteral("Skin"));
    // shootSkin returns 0 or 1, so the bitwise or keeps an earlier 1 while the remaining skins are
    // still taken.
    int failed = 0;
    for (const QString& skin : skins.entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name))
        failed |= shootSkin(context, skins.filePath(skin), parser.value(QStringLiteral("operator")), out);
    // The dialogs object is a local of main, so the pointer to it is withdrawn before it is
    // destroyed.
    SetDialogs(nullptr);
    return failed;
}
