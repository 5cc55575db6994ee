// "Remote Enrollement" as the operator meets it, against emulated terminals on
// both database engines: the commands from the lists with the suggested ID,
// the refusals, the machine selection, the count-down window with its Cancel,
// the confirmation dialog and the offer to copy the new template.

#include "db/ConnectionPool.h"
#include "operations/TDM_Functions.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EnrollmentCommands.h"
#include "templates/RemoteEnrollment.h"
#include "templates/TFormConfirmUser.h"
#include "templates/TFormTimeProgress.h"
#include "terminal/TemplateText.h"

#include "ControlByName.h"
#include "EmployeeListFixture.h"
#include "EmulatedMachines.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// kOld is what the tests seed in the database and kNew is what the emulated hand delivers, so a
// row's template shows whether an enrollment replaced it.
const QString kOld = QStringLiteral("0A1B2C3D4E5F607182");
const QString kNew = QStringLiteral("A1A2A3A4A5A6A7A8A9");

// The arguments of one call to the machine selection, kept as they were before an answer overwrote
// the proposed IDs.
struct MachineChoice {
    QStringList proposed;
    bool multiSelect;
    QString okCaption, caption;
};

// The lists, two emulated terminals with their machine rows and the commands.
struct Desk {
    explicit Desk(const QString& cs) : ctx(cs), frame(ctx.context()), names(ctx.context(), &frame) {}

    // Starts the terminals, adds their machine rows and builds the commands with every question
    // replaced by a hook. Call it once, before anything else on the Desk. The hooks capture this,
    // so the Desk must stay where it was built.
    bool start()
    {
        machines.addTerminal();
        machines.addTerminal();
        QString error;
        if (!machines.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const QString& cs = ctx->SystemConnectionString;
        // The second argument is the terminal's index: the door is terminal 0 and the gate
        // terminal 1. The tests rely on this pairing when they script terminal(0) and expect the
        // door's ID.
        door = machines.addMachineRow(cs, 0, QStringLiteral("Door"));
        gate = machines.addMachineRow(cs, 1, QStringLiteral("Gate"));
        // The names are opened here, before a test has added its own, so a test that seeds names
        // calls names.reopen() afterwards.
        names.OpenEmployeeNamesSource();
        session.Timings = TerminalTimings{0, 0, 5};
        commands = std::make_unique<EnrollmentCommands>(lists, functions, names, targetMachines, &window);
        RemoteEnrollment& e = commands->enrollment();
        e.beepPauseMs = 0;
        // Notes the user and accepts the values unchanged. The reject level and time zone go back
        // as text, because the answer carries them as the operator typed them.
        e.confirmUser = [this](const EnrollmentValues& v) -> std::optional<ConfirmUserAnswer> {
            confirmations << QString::number(v.userId);
            return ConfirmUserAnswer{v.name, v.authority, QString::number(v.reject), QString::number(v.timeZone)};
        };
        // The call is recorded before it is answered, so its answer sits at choices.size() - 1.
        // With two answers the second call compares 2 > 2, goes on and takes index 1. With no
        // answers the first call compares 1 > 0 and returns false, which stands for a cancelled
        // choice.
        commands->selectMachines = [this](QStringList& ids, bool multi, const QString& ok, const QString& caption) {
            choices << MachineChoice{ids, multi, ok, caption};
            if (choices.size() > machineAnswers.size())
                return false;
            ids = machineAnswers.at(choices.size() - 1);
            return true;
        };
        // Nothing is uploaded; the request is only kept as text. Machines 1 and 2 with the key
        // "3,1" are recorded as "1 2 <- 3,1".
        commands->uploadTemplates = [this](const QStringList& ids, const QStringList& users) {
            uploads << ids.join(QLatin1Char(' ')) + QStringLiteral(" <- ") + users.join(QLatin1Char(' '));
        };
        return true;
    }

    // The terminal answers the next enrollment with a hand after a short while.
    void handPlaced(int terminal)
    {
        emu::EnrollAnswer answer;
        // The short delay leaves the command time to enter its count-down before the hand arrives.
        answer.delay = std::chrono::milliseconds(100);
        std::array<uint8_t, 9> bytes{};
        QString error;
        // Turns the 18 hex digits of kNew into the nine bytes that the emulated terminal hands
        // out.
        TemplateTextToBytes(kNew, bytes.data(), error);
        answer.templ = bytes;
        // In this mode the enrollment stays open until an answer is given. The next line supplies
        // one; the cancel and fault tests leave it out, so there the count-down ends only by
        // Cancel or by the fault.
        machines.terminal(terminal).setEnrollment(60000, QStringLiteral("manual"));
        machines.terminal(terminal).answerEnrollment(answer);
    }

    // Selecting a node makes its list the active one, and the reload then brings in rows that a
    // test wrote straight to the database. Seed first and call this afterwards.
    void show(EmployeeListNode node, int identity)
    {
        lists.nodeSelected(node, identity);
        lists.ReloadActiveList();
    }

    // The order of these members matters: frame and names are built from ctx, lists from frame,
    // names and window, and functions from session. commands is given several of them, so it is
    // declared after them and destroyed before them.
    TestContext ctx;
    FakeDeskFrame frame;
    EmployeeNamesSource names;
    QWidget window;
    EmployeeLists lists{frame, names, &window};
    EmulatedMachines machines;
    TDM_HandPunch session{BuiltRsiLibrary()};
    TDM_Functions functions{session, ctx.context()};
    QStringList targetMachines;
    std::unique_ptr<EnrollmentCommands> commands;
    int door = 0, gate = 0;
    QStringList confirmations, uploads;
    QList<MachineChoice> choices;
    // Answers are taken by position and stay in the list, so a test must fill them in the order in
    // which the choices will come.
    QList<QStringList> machineAnswers;
};

} // namespace

// Every data row builds a fresh database and Desk. Answers have to be scripted before the click,
// because a command returns only when its enrollment has ended; the checks then compare what the
// hooks, the dialogs, the terminal's request log and the database recorded.
class EnrollmentCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }
    // A Desk is local to its test function and is already gone when this runs, so closing the pool
    // cuts off nothing that is in use.
    void cleanup() { ClosePooledConnections(); }

    // From the machine tab, the backup page and the "Not Enrolled" names, new
    // and re-enrolled: the questions in order, the machine choices, the copy.
    void enrollAndCopyOffer_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("reEnroll");
        QTest::addColumn<MsgResult>("copyAnswer");
        QTest::addColumn<bool>("copyAsked");
        QTest::addColumn<QString>("upload"); // "{D}" the door, "{G}" the gate
        // Adds each case once per engine, so the five cases below give ten rows, named like
        // "sqlite: new on the machine tab, copied".
        const auto add = [](const char* name, const char* node, bool reEnroll, MsgResult answer, bool asked,
                            const char* upload) {
            for (const char* engine : {"sqlite", "postgresql"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engine), QLatin1String(name))))
                    << QString::fromLatin1(engine) << QString::fromLatin1(node) << reEnroll << answer << asked
                    << QString::fromLatin1(upload);
        };
        // The part after the arrow is the user ID, a comma and a machine: the door for a template
        // copied from the machine tab, 0 for one copied from the backup page.
        add("new on the machine tab, copied", "machine", false, MsgResult::Yes, true, "{D} {G} <- 3,{D}");
        add("new on the machine tab, not copied", "machine", false, MsgResult::No, true, "");
        add("new on the backup page, copied", "backup", false, MsgResult::Yes, true, "{D} {G} <- 3,0");
        add("re-enrolled on the machine tab", "machine", true, MsgResult::Yes, true, "{D} {G} <- 2,{D}");
        // Yes is scripted here too, but it must stay unused: copyAsked is false and no upload may
        // follow.
        add("re-enrolled from Not Enrolled: no offer", "notenrolled", true, MsgResult::Yes, false, "");
    }

    void enrollAndCopyOffer()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, node);
        QFETCH(bool, reEnroll);
        QFETCH(MsgResult, copyAnswer);
        QFETCH(bool, copyAsked);
        QFETCH(QString, upload);
        Desk d(cs);
        QVERIFY(d.start());
        QVERIFY(addTemplate(cs, 1, d.door, kOld));
        // User 2 carries authority 3, reject 50 and time zone 2, which a re-enrollment has to
        // keep. Users 1 and 2 together make 3 the first free ID.
        QVERIFY(addTemplate(cs, 2, d.door, kOld, 3, 50, 2));
        QVERIFY(addName(cs, 2, QStringLiteral("Ann Smith")));
        // Bob has a name and no template, which puts him in the Not Enrolled list.
        QVERIFY(addName(cs, 9, QStringLiteral("Bob Jones")));
        QVERIFY(d.names.reopen(nullptr));
        if (node == QLatin1String("machine"))
            d.show(EmployeeListNode::Machine, d.door);
        else if (node == QLatin1String("backup"))
            d.show(EmployeeListNode::TemplatesBackup, int(-3));
        else
            d.show(EmployeeListNode::NotEnrolled, int(-9));
        EmployeeListView* list = d.lists.ActiveEmployeeList();
        QVERIFY(list);

        ScriptedDialogs dialogs;
        dialogs.inputAnswers << QStringLiteral("3");
        dialogs.messageAnswers << copyAnswer;
        // The first answer picks the door for the enrollment, the second both machines for the
        // copy. Where no copy is made the second is left over, and the count of choices below
        // shows that it was not asked for.
        d.machineAnswers << QStringList{QString::number(d.door)}
                         << QStringList{QString::number(d.door), QString::number(d.gate)};
        d.handPlaced(0);
        int user = 3;
        if (reEnroll) {
            // selectOnlyUser() returns the row it ticked, or a negative number when the user is
            // not listed.
            const int row = list->rows().selectOnlyUser(node == QLatin1String("notenrolled") ? 9 : 2);
            QVERIFY(row >= 0);
            user = list->rows().row(row).UserID.toInt();
            d.commands->ReEnrolltheselectedEmployee1Click();
        } else {
            d.commands->EnrollNewEmployee1Click();
        }

        // The questions, in order.
        const QString done = QStringLiteral("OK, Enrollment of User \"%1\" Successfuly Completed.").arg(user);
        // Exactly one confirmation, and for the right user: 3 when new, 2 or 9 when re-enrolled.
        QCOMPARE(d.confirmations, QStringList{QString::number(user)});
        if (!reEnroll) {
            QCOMPARE(dialogs.asked.first().kind, AskedDialog::Input);
            // The door's templates were never downloaded: the prompt says so.
            QCOMPARE(dialogs.asked.first().text, node == QLatin1String("machine")
                                                     ? NeverDownloadedNote() + QStringLiteral("\r\n\r\nEnter User ID")
                                                     : QStringLiteral("Enter User ID"));
            QCOMPARE(dialogs.asked.first().detail, QStringLiteral("3")); // the suggested ID: 1 and 2 are used
        }
        // The success text reaches the operator only as part of the copy offer. Without an offer
        // no message at all is expected.
        QCOMPARE(dialogs.messageTexts(), copyAsked ? QStringList{CopyOfferText(done)} : QStringList{});
        QVERIFY(d.choices.size() >= 1);
        const MachineChoice& first = d.choices.first();
        // The machine choice starts from the identity of the selected node: the door's ID on its
        // own tab, -3 on the backup page and -9 under Not Enrolled.
        const int proposed = node == QLatin1String("machine") ? d.door : (node == QLatin1String("backup") ? -3 : -9);
        QCOMPARE(first.proposed, QStringList{QString::number(proposed)});
        QVERIFY(!first.multiSelect);
        QCOMPARE(first.okCaption, QStringLiteral("Enroll"));
        const QString caption = !reEnroll
                                    ? QStringLiteral("Are you sure you want to remotely Enrol Employee ID \"3\" ?")
                                : node == QLatin1String("notenrolled")
                                    ? QStringLiteral("Would you like to Re-Enroll the User (9) - \"Bob Jones\" ?")
                                    : QStringLiteral("Would you like to Re-Enroll the User (2) - \"Ann Smith\" ?");
        QCOMPARE(first.caption, caption);
        const bool copied = !upload.isEmpty();
        // A refused offer ends after one choice, just like no offer; only an accepted one asks for
        // machines again.
        QCOMPARE(d.choices.size(), copied ? 2 : 1);
        if (copied) {
            const MachineChoice& second = d.choices.at(1);
            // The copy does not repeat the node's identity but proposes "0", and unlike the
            // enrollment it allows several machines.
            QCOMPARE(second.proposed, QStringList{QStringLiteral("0")});
            QVERIFY(second.multiSelect);
            QCOMPARE(second.okCaption, QStringLiteral("Execute"));
            QCOMPARE(second.caption, QStringLiteral("Are you sure you want to: Upload Templates to Machines ?"));
        }
        QString expectedUpload = upload;
        // Row IDs are known only at run time. With door 1 and gate 2, "{D} {G} <- 3,{D}" becomes
        // "1 2 <- 3,1".
        expectedUpload.replace(QStringLiteral("{D}"), QString::number(d.door))
            .replace(QStringLiteral("{G}"), QString::number(d.gate));
        QCOMPARE(d.uploads, copied ? QStringList{expectedUpload} : QStringList{});

        // The new template is on the terminal and in the reloaded backup.
        QVERIFY(d.machines.terminal(0).user(QString::number(user)).has_value());
        // A row reads user/machine:template,authority,reject,time zone. User 2 on door 1 gives
        // "2/1:" with the new template and "3,50,2", while the others get "1,0,0". The row belongs
        // to the door whichever page the command came from.
        QVERIFY(
            templateRows(cs).contains(QStringLiteral("%1/%2:%3,%4")
                                          .arg(user)
                                          .arg(d.door)
                                          .arg(kNew, user == 2 ? QStringLiteral("3,50,2") : QStringLiteral("1,0,0"))));
        // The Not Enrolled list holds names without a template, so the new template is not looked
        // for there.
        if (node != QLatin1String("notenrolled")) {
            bool listed = false;
            for (const TUserNodeData& row : list->rows().rows())
                listed = listed || (row.UserID == QString::number(user) && row.Template == kNew);
            QVERIFY(listed);
        }
        // Success must also leave the session closed and the count-down window hidden.
        QVERIFY(!d.session.Connected());
        QVERIFY(!d.commands->countdownWindow().isVisible());
    }

    // Nothing is enrolled or written on a terminal: a typed ID that is no number, a new ID the
    // backup already holds (an unassigned row counts), a cancelled input or
    // machine choice, a repair that did not succeed, no ticked row.
    void refusedBeforeEnrolling_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed"); // "-" cancels the input
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("machineChoices");
        const auto add = [](const char* name, const char* command, const char* typed, const QStringList& messages,
                            int choices) {
            for (const char* engine : {"sqlite", "postgresql"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(engine), QLatin1String(name))))
                    << QString::fromLatin1(engine) << QString::fromLatin1(command) << QString::fromLatin1(typed)
                    << messages << choices;
        };
        add("letters typed", "new", "1a", {QStringLiteral("Invalid Integer Value of User ID !")}, 0);
        add("input cancelled", "new", "-", {}, 0);
        add("only in an unassigned row", "new", "5",
            {QStringLiteral(
                "The Employee with ID (5) already registered on (1) Machine(s) for Employee Name \"Eve "
                "Unassigned\" !\r\nIf you want to Re-Enroll this Employee, please go to Templates Backup.")},
            0);
        // 6 is a free number, so the ID is accepted and the machine choice is reached. No machine
        // answer is scripted, so the hook records one call and reports a cancel.
        add("machine choice cancelled", "new", "6", {}, 1);
        add("repair not done", "new-backup", "6", {}, 0);
        add("no ticked row", "reenroll", "", {}, 0);
    }

    void refusedBeforeEnrolling()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QStringList, messages);
        QFETCH(int, machineChoices);
        Desk d(cs);
        QVERIFY(d.start());
        // The negative machine ID makes the row unassigned. It still counts as a registration, so
        // typing 5 must be refused with "(1) Machine(s)" in the message.
        QVERIFY(addTemplate(cs, 5, -d.door, kOld));
        QVERIFY(addName(cs, 5, QStringLiteral("Eve Unassigned")));
        QVERIFY(d.names.reopen(nullptr));
        bool repairAsked = false;
        // Reports that the repair did not succeed. The flag lets the test check that only the
        // command from the backup page asks for it.
        d.commands->fixDuplicateTemplates = [&] {
            repairAsked = true;
            return false;
        };
        d.show(command == QLatin1String("new-backup") ? EmployeeListNode::TemplatesBackup : EmployeeListNode::Machine,
               d.door);
        ScriptedDialogs dialogs;
        // An empty optional plays the operator's Cancel. An empty string in the data means that no
        // answer is scripted at all.
        if (!typed.isEmpty())
            dialogs.inputAnswers << (typed == QLatin1String("-") ? std::nullopt : std::optional<QString>(typed));
        // Cleared just before the command, so the log holds only what the command itself sends.
        d.machines.terminal(0).clearRequestLog();
        if (command == QLatin1String("reenroll"))
            d.commands->ReEnrolltheselectedEmployee1Click();
        else
            d.commands->EnrollNewEmployee1Click();
        QCOMPARE(dialogs.messageTexts(), messages);
        QCOMPARE(int(d.choices.size()), machineChoices);
        QCOMPARE(repairAsked, command == QLatin1String("new-backup"));
        // A new ID on a machine's tab only reads which IDs the terminal holds.
        const QStringList log = d.machines.terminal(0).requestLog();
        QVERIFY(!log.contains(QStringLiteral("rsiEnrollUser")) && !log.contains(QStringLiteral("rsiHereIsUserRecord")));
        // The other commands are refused before the terminal is contacted at all.
        if (command != QLatin1String("new"))
            QVERIFY(log.isEmpty());
        QVERIFY(d.confirmations.isEmpty());
        // The seeded unassigned row is still the only one.
        QCOMPARE(templateRows(cs).size(), 1);
    }

    // Cancel in the count-down window: no message, no confirmation, the
    // session closed; the window stays on top and is reused afterwards.
    void cancelInTheCountdownWindow_data() { TestDatabases::addEngineRows(); }

    void cancelInTheCountdownWindow()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        Desk d(cs);
        QVERIFY(d.start());
        d.show(EmployeeListNode::Machine, d.door);
        d.machines.terminal(0).setEnrollment(60000, QStringLiteral("manual"));
        ScriptedDialogs dialogs;
        dialogs.inputAnswers << QStringLiteral("4");
        d.machineAnswers << QStringList{QString::number(d.door)};
        // Taken before the command runs: it is the same window object that the command will show,
        // so the timer below can watch it.
        TFormTimeProgress& window = d.commands->countdownWindow();
        QString shownCaption, shownLabel;
        int gaugeMaximum = 0;
        bool onTop = false;
        // The click further down does not return until the enrollment is over, so Cancel has to be
        // pressed from inside its event loop. The timer repeats because the window may not be up
        // at the first tick, and it stops itself after pressing.
        QTimer press;
        press.setInterval(300);
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (!window.isVisible())
                return;
            // The texts and the gauge are copied while the window is up, because by the time the
            // command returns it has been closed.
            shownCaption = window.windowTitle();
            shownLabel = control<QLabel>(window, "bsSkinLabel1")->text();
            gaugeMaximum = control<QProgressBar>(window, "bsSkinGauge1")->maximum();
            onTop = window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            control<QPushButton>(window, "bsSkinButtonCancel")->click();
            press.stop();
        });
        press.start();
        d.commands->EnrollNewEmployee1Click();
        QCOMPARE(shownCaption, QStringLiteral("Remote User Enrollment in Progress ... "));
        // Only the start is compared, since the seconds keep changing.
        QVERIFY2(shownLabel.startsWith(QStringLiteral("Seconds Remain ")), qPrintable(shownLabel));
        QCOMPARE(gaugeMaximum, 20000);
        QVERIFY(onTop);
        QVERIFY(dialogs.messageTexts().isEmpty());
        QVERIFY(d.confirmations.isEmpty());
        QVERIFY(!window.isVisible());
        QVERIFY(!d.session.Connected());
        // The emulator may notice the closed line a little later than the program closes it, so
        // the check is retried instead of made once.
        QTRY_COMPARE(d.machines.emulator().openConnections(0), 0);
        // The terminal was still waiting for a hand, so it must be told to stop, and told exactly
        // once.
        QCOMPARE(d.machines.terminal(0).requestLog().count(QStringLiteral("rsiAbortCommand")), 1);
        QVERIFY(templateRows(cs).isEmpty());

        // The next enrollment starts with the stop flag cleared.
        window.startCountdown(QStringLiteral("again"), QStringLiteral("Seconds Remain ..."), 20000);
        QVERIFY(!window.stopRaised());
        window.closeCountdown();
    }

    // A terminal that drops the line or answers garbage while counting down:
    // the window closes, the operator reads the error, nothing is stored.
    void terminalFailsDuringTheCountdown_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("drop");
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1: line dropped").arg(QLatin1String(engine))))
                << QString::fromLatin1(engine) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1: garbage").arg(QLatin1String(engine))))
                << QString::fromLatin1(engine) << false;
        }
    }

    void terminalFailsDuringTheCountdown()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, drop);
        Desk d(cs);
        QVERIFY(d.start());
        // Re-enrolled, so the connection's requests before the count-down are
        // the same whatever the terminal holds (a new ID is asked about first).
        QVERIFY(addTemplate(cs, 4, d.door, kOld));
        d.show(EmployeeListNode::Machine, d.door);
        QVERIFY(d.lists.ActiveEmployeeList()->rows().selectOnlyUser(4) >= 0);
        d.machines.terminal(0).setEnrollment(60000, QStringLiteral("manual"));
        emu::TerminalFaults faults;
        // Both faults strike at the ninth request: the line drops after eight, or the ninth answer
        // is garbage. By then the count-down is polling, which is why the error names
        // rsiGetStatus. Adding or removing a request before the count-down means adjusting both
        // numbers.
        if (drop)
            faults.dropAfterRequests = 8;
        else
            faults.corruptAnswer = 9;
        d.machines.terminal(0).setFaults(faults);
        ScriptedDialogs dialogs;
        d.machineAnswers << QStringList{QString::number(d.door)};
        d.commands->ReEnrolltheselectedEmployee1Click();
        // The error is the only dialog; no copy offer or second message may follow it.
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.last().icon, MsgIcon::Error);
        QVERIFY2(dialogs.asked.last().text.startsWith(QStringLiteral("rsiGetStatus failed!")),
                 qPrintable(dialogs.asked.last().text));
        QVERIFY(d.confirmations.isEmpty());
        QVERIFY(!d.commands->countdownWindow().isVisible());
        QVERIFY(!d.session.Connected());
        QTRY_COMPARE(d.machines.emulator().openConnections(0), 0);
        // The seeded row is unchanged, with the old template and the values that addTemplate()
        // gave it.
        QCOMPARE(templateRows(cs), QStringList{QStringLiteral("4/%1:%2,1,100,0").arg(d.door).arg(kOld)});
    }

    // The confirmation dialog: filled from the values, read back as typed.
    void confirmUserDialog()
    {
        // The dialog is never shown. fill() and answer() work on its controls directly, so no
        // event loop is needed.
        TFormConfirmUser form;
        EnrollmentValues v;
        v.userId = 7;
        v.templateText = kNew;
        v.name = QStringLiteral("Ann Smith");
        v.authority = 3;
        v.reject = 50;
        v.timeZone = 2;
        form.fill(v);
        QCOMPARE(form.windowTitle(), QStringLiteral("Confirm User Enrollment"));
        QCOMPARE(control<QLineEdit>(form, "bsSkinEditUserID")->text(), QStringLiteral("7"));
        QVERIFY(control<QLineEdit>(form, "bsSkinEditUserID")->isReadOnly());
        QVERIFY(control<QLineEdit>(form, "bsSkinEditTemplate")->isReadOnly());
        QCOMPARE(control<QLineEdit>(form, "bsSkinEditTemplate")->text(), kNew);
        auto* authority = control<QComboBox>(form, "bsSkinComboBoxAuthority");
        // Six entries, with the authority level as the index: level 3 shows "3 - Management", and
        // choosing index 5 below comes back as authority 5.
        QCOMPARE(authority->count(), 6);
        QCOMPARE(authority->currentText(), QStringLiteral("3 - Management"));
        QCOMPARE(control<QLineEdit>(form, "bsSkinEditReject")->text(), QStringLiteral("50"));
        QVERIFY(control<QPushButton>(form, "bsSkinButtonAccept")->isDefault());

        control<QLineEdit>(form, "bsSkinEditEmployeeName")->setText(QStringLiteral("Ann Jones"));
        authority->setCurrentIndex(5);
        // Not a number, yet it comes back unchanged: the dialog returns the time zone and reject
        // level as text and does not judge them.
        control<QLineEdit>(form, "bsSkinEditTimeZone")->setText(QStringLiteral("x"));
        const ConfirmUserAnswer a = form.answer();
        QCOMPARE(a.name, QStringLiteral("Ann Jones"));
        QCOMPARE(a.authority, 5);
        QCOMPARE(a.reject, QStringLiteral("50"));
        QCOMPARE(a.timeZone, QStringLiteral("x"));
    }
};

QTEST_MAIN(EnrollmentCommandsTest)
#include "EnrollmentCommandsTest.moc"
