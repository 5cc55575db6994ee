// The machine selection dialog driven through its controls: preselection,
// three-state and radio checks, status texts, Goto Next Machine, the OK rule
// and SelectMachines around a real modal run.

#include "db/ConnectionPool.h"
#include "db/SystemConnection.h"
#include "operations/TFormSelectMachines.h"

#include "FormChildren.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"
#include "TestNetwork.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tv;

namespace {

// Every dialog in these tests is prepared with this caption, and layoutFollowsTheMode expects to
// find it again as the window title.
const QString kAnyCaption = QStringLiteral("Are you sure you want to: Sync Date/Time ?");

// Runs `action` on the machine selection dialog once it is shown modally; a
// dialog that never appears, or stays open, is cancelled so the test cannot hang.
void whenDialogShown(std::function<void(TFormSelectMachines&)> action)
{
    // The timer has no parent and must outlive this function, which returns before the dialog
    // exists. It therefore deletes itself, through deleteLater because that happens inside its own
    // timeout handler.
    auto* poll = new QTimer;
    // The lambda captures by value and is not mutable, so the count sits behind a shared pointer
    // that it can still increment from tick to tick.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        // The cast gives null both when no modal window is open and when the open one is of
        // another type; either way the tick counts as a failed try.
        auto* form = qobject_cast<TFormSelectMachines*>(QApplication::activeModalWidget());
        if (form && form->isVisible()) {
            // Polling stops before the action runs, because an action may process events itself,
            // as qWaitForWindowActive does. A tick delivered then would find the dialog still
            // visible and start the action a second time.
            poll->stop();
            poll->deleteLater();
            action(*form);
            // An action that pressed OK or Cancel has already hidden the dialog, and its result
            // must stand. One that left it open gets it rejected here, so the blocked modal call
            // can return.
            if (form->isVisible())
                form->reject();
            return;
        }
        // At 20 ms per tick, the 251st failed try comes after about 5 seconds; polling then ends
        // without the action having run.
        if (++*tries > 250) {
            poll->stop();
            poll->deleteLater();
        }
    });
    // Starting the timer does not block. The ticks arrive once the caller enters the modal event
    // loop, so whenDialogShown has to be called before SelectMachines.
    poll->start(20);
}

} // namespace

// Qt Test runs the private slots, feeding each slot the rows of its _data partner where there is
// one. Most tests build a non-modal dialog with open() and drive it through child widgets found by
// object name; the SelectMachines tests arm whenDialogShown first and then block in the modal
// call. The expectations rest on one small network: root 0 holds group 1, group 2 and machine 8;
// group 1 holds sub-group 3 with machine 7, then machines 4 and 6; group 2 holds machine 5. Tree
// order of the machines is thus 7, 4, 6, 5, 8.
class SelectMachinesDialogTest : public QObject {
    Q_OBJECT

    test::TestDatabases dbs;
    // Connection string of the test network, filled once by initTestCase and read by the tests
    // that follow.
    QString cs;

    // A shown dialog over the test network.
    std::unique_ptr<TFormSelectMachines> open(const QStringList& ids, bool multiSelect,
                                              const QString& okCaption = QStringLiteral("Execute"))
    {
        auto form = std::make_unique<TFormSelectMachines>();
        QString error;
        // QVERIFY cannot be used here, since it leaves the function with a plain return and this
        // one returns a value. Failure is logged and reported as null, which is why callers check
        // the pointer before using it.
        if (!form->Prepare(ids, multiSelect, okCaption, kAnyCaption, cs, &error)) {
            qWarning("Prepare failed: %s", qPrintable(error));
            return nullptr;
        }
        // show() instead of exec() gives control back to the test, which can then press buttons
        // and read result() on a dialog it still owns.
        form->show();
        return form;
    }

    static QTreeWidgetItem* node(TFormSelectMachines& form, int id) { return form.FindNode(id); }

    // Returns -1 when there is no current node, because 0 is a real id, that of the root.
    static int currentId(TFormSelectMachines& form)
    {
        QTreeWidgetItem* current = test::child<QTreeWidget>(form, "VSTNetwork")->currentItem();
        return current ? current->data(0, TFormSelectMachines::IdRole).toInt() : -1;
    }

    // Presses Space on a node, as the operator toggles its check.
    static void toggle(TFormSelectMachines& form, int id)
    {
        // The key acts on the tree's current item, so the node is made current first. As a side
        // effect each toggle also moves the focus, which singleSelectionKeepsOneMachine relies on
        // when it expects node 5 to be current.
        test::child<QTreeWidget>(form, "VSTNetwork")->setCurrentItem(form.FindNode(id));
        QTest::keyClick(test::child<QTreeWidget>(form, "VSTNetwork"), Qt::Key_Space);
    }

private slots:
    void initTestCase()
    {
        QString error;
        cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        QVERIFY2(test::WriteTestNetwork(cs, &error), qPrintable(error));
    }
    // The pooled connections are closed while dbs, a member of this object, still exists.
    void cleanupTestCase() { ClosePooledConnections(); }

    void layoutFollowsTheMode_data()
    {
        QTest::addColumn<bool>("multiSelect");
        QTest::addColumn<QString>("hint");
        QTest::newRow("multiple") << true
                                  << "(Shift Ctrl +) to Expand the Tree, Space Bar to toggle selection, Execute to "
                                     "apply the action.";
        QTest::newRow("single") << false
                                << "(Shift Ctrl +) to Expand the Tree, Space Bar to select machine, Execute to apply "
                                   "the action.";
    }
    void layoutFollowsTheMode()
    {
        QFETCH(bool, multiSelect);
        QFETCH(QString, hint);
        auto form = open({}, multiSelect);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), kAnyCaption);
        QCOMPARE(test::child<QPushButton>(*form, "bsSkinButtonOK")->text(), QStringLiteral("Execute"));
        QVERIFY(!test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled());
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel2")->text(), hint);
        // isHidden() reports the button's own hidden state, independent of whether its parents are
        // on screen.
        QCOMPARE(test::child<QToolButton>(*form, "bsSkinSpeedButtonSelectAll")->isHidden(), !multiSelect);
        QCOMPARE(test::child<QToolButton>(*form, "bsSkinSpeedButtonDeselectAll")->isHidden(), !multiSelect);
        QCOMPARE(test::child<QFrame>(*form, "bsSkinBevel1")->isHidden(), !multiSelect);
        QVERIFY(!test::child<QToolButton>(*form, "bsSkinSpeedButton16")->isHidden());
        // Machines 4 to 8 are counted; the root and groups 1 to 3 are not.
        QCOMPARE(form->TotalMachines(), 5);
        // Check controls: everything in multiple selection, machines only in single selection.
        for (int id : {0, 1, 2, 3}) {
            // checkState() would return Unchecked for a node without a check box as well, so the
            // raw role is tested: an invalid value means that no check control exists.
            QCOMPARE(node(*form, id)->data(0, Qt::CheckStateRole).isValid(), multiSelect);
        }
        for (int id : {4, 5, 6, 7, 8}) {
            QCOMPARE(node(*form, id)->checkState(0), Qt::Unchecked);
            QCOMPARE(node(*form, id)->text(TFormSelectMachines::ColMachineID), QString::number(id));
        }
        QVERIFY(node(*form, 1)->text(TFormSelectMachines::ColMachineID).isEmpty());
        // Id 9 is not in the network and FindNode answers null for it; the preselection rows use
        // it as an unknown id.
        QVERIFY(!node(*form, 9));
        QVERIFY(!form->grab().isNull()); // radio buttons and check boxes paint
    }

    void preselection_data()
    {
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("focused");
        // Group 1 stands for all machines below it, including 7 inside sub-group 3, while the
        // focus goes to the group itself and not to a machine.
        QTest::newRow("group") << QStringList{"1"} << QStringList{"7", "4", "6"} << "Selected Machines: 3 / 5 " << 1;
        QTest::newRow("sub-group") << QStringList{"3"} << QStringList{"7"} << "Selected Machines: 1 / 5 " << 3;
        // With all machines checked the status ends in "(ALL)"; below that, the text keeps a
        // trailing space after the total, which the other rows must spell out.
        QTest::newRow("root is everything")
            << QStringList{"0"} << test::NetworkMachinesInTreeOrder << "Selected Machines: 5 / 5 (ALL)" << 0;
        // A repeated id must count once and leave the machine checked, not toggle it back off.
        QTest::newRow("machine twice") << QStringList{"5", "5"} << QStringList{"5"} << "Selected Machines: 1 / 5 " << 5;
        // Checked ids come out in tree order: 7, then 5 by way of group 2, then 8. The focus
        // follows the incoming order instead, so it lands on 8.
        QTest::newRow("tree order, first found focused")
            << QStringList{"8", "2", "7"} << QStringList{"7", "5", "8"} << "Selected Machines: 3 / 5 " << 8;
        // Unknown numbers and text that is no number are skipped, while " 6 " matches despite its
        // spaces. The focus falls on 6, the first id that was found, although it is last in the
        // list.
        QTest::newRow("unknown ids ignored")
            << QStringList{"77", "abc", "9", " 6 "} << QStringList{"6"} << "Selected Machines: 1 / 5 " << 6;
        // When nothing is preselected, the status stays blank instead of reading "0 / 5", and the
        // focus rests on the root.
        QTest::newRow("nothing known") << QStringList{"77"} << QStringList{} << QString() << 0;
        QTest::newRow("empty") << QStringList{} << QStringList{} << QString() << 0;
    }
    void preselection()
    {
        QFETCH(QStringList, incoming);
        QFETCH(QStringList, checked);
        QFETCH(QString, status);
        QFETCH(int, focused);
        auto form = open(incoming, true);
        QVERIFY(form);
        QCOMPARE(form->CheckedMachineIDs(), checked);
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(), status);
        QCOMPARE(test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled(), !checked.isEmpty());
        QCOMPARE(currentId(*form), focused);
        // Current and selected are separate states in a QTreeWidget, so both are checked, along
        // with the marker icon that goes with the focused row.
        QVERIFY(test::child<QTreeWidget>(*form, "VSTNetwork")->currentItem()->isSelected());
        QVERIFY(!test::child<QTreeWidget>(*form, "VSTNetwork")
                     ->currentItem()
                     ->icon(TFormSelectMachines::ColMarker)
                     .isNull());
    }

    void groupsShowTheirMachines()
    {
        auto form = open({}, true);
        QVERIFY(form);
        toggle(*form, 7);
        QCOMPARE(node(*form, 7)->checkState(0), Qt::Checked);
        // Machine 7 is the sole machine in sub-group 3, so that group is fully checked, while
        // group 1 is mixed because 4 and 6 are still unchecked.
        QCOMPARE(node(*form, 3)->checkState(0), Qt::Checked);
        QCOMPARE(node(*form, 1)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(node(*form, 0)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(node(*form, 2)->checkState(0), Qt::Unchecked);
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(), QStringLiteral("Selected Machines: 1 / 5 "));
        QVERIFY(test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled());

        toggle(*form, 1); // a mixed group becomes checked with everything below it
        QCOMPARE(form->CheckedMachineIDs(), (QStringList{"7", "4", "6"}));
        toggle(*form, 1);
        QCOMPARE(form->CheckedMachineIDs(), QStringList{});
        // Once checks have been changed, an empty selection reads "0 / 5 ", unlike the blank
        // status of a freshly opened dialog.
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(), QStringLiteral("Selected Machines: 0 / 5 "));
        QVERIFY(!test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled());

        QTest::mouseClick(test::child<QToolButton>(*form, "bsSkinSpeedButtonSelectAll"), Qt::LeftButton);
        QCOMPARE(form->CheckedMachineIDs(), test::NetworkMachinesInTreeOrder);
        QCOMPARE(node(*form, 0)->checkState(0), Qt::Checked);
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(),
                 QStringLiteral("Selected Machines: 5 / 5 (ALL)"));
        QTest::mouseClick(test::child<QToolButton>(*form, "bsSkinSpeedButtonDeselectAll"), Qt::LeftButton);
        QCOMPARE(form->CheckedMachineIDs(), QStringList{});
        QCOMPARE(node(*form, 0)->checkState(0), Qt::Unchecked);
        QVERIFY(!test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled());
    }

    void resultFollowsTreeOrderNotCheckOrder()
    {
        test::ScriptedDialogs dialogs;
        auto form = open({}, true);
        QVERIFY(form);
        for (int id : {8, 5, 7, 4})
            toggle(*form, id);
        QTest::mouseClick(test::child<QPushButton>(*form, "bsSkinButtonOK"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(form->CheckedMachineIDs(), (QStringList{"7", "4", "5", "8"}));
        // An accepted selection must not raise any message box; the scripted dialogs would have
        // recorded one.
        QVERIFY(dialogs.asked.isEmpty());
    }

    void okWithoutMachineIsRefused_data()
    {
        QTest::addColumn<bool>("multiSelect");
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<int>("toggleAfter"); // 0: none
        QTest::newRow("multiple, nothing checked") << true << QStringList{} << 0;
        // Machine 5 is the one machine in group 2, so unchecking it empties the selection.
        QTest::newRow("multiple, last machine unchecked") << true << QStringList{"2"} << 5;
        // In single selection an incoming group is not expanded into its machines, so nothing is
        // checked.
        QTest::newRow("single, group proposed") << false << QStringList{"1"} << 0;
    }
    void okWithoutMachineIsRefused()
    {
        QFETCH(bool, multiSelect);
        QFETCH(QStringList, incoming);
        QFETCH(int, toggleAfter);
        test::ScriptedDialogs dialogs;
        auto form = open(incoming, multiSelect);
        QVERIFY(form);
        if (toggleAfter)
            toggle(*form, toggleAfter);
        QCOMPARE(form->CheckedMachineIDs(), QStringList{});
        // The slot is called directly because the OK button is disabled while nothing is checked,
        // and a simulated click would not reach the handler.
        form->bsSkinButtonOKClick();
        QCOMPARE(dialogs.messageTexts(), QStringList{"You did not select any machine!"});
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Error);
        QCOMPARE(dialogs.asked.first().buttons, MsgButtons::Ok);
        QVERIFY(form->isVisible());
        // Rejected is also the initial result of a QDialog, so this shows that accept() did not
        // happen, and the visibility check above shows that the dialog did not close.
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    void singleSelectionKeepsOneMachine()
    {
        // Two machines are proposed but one can be kept: 7 wins as the first in the list.
        auto form = open({"7", "5"}, false, QStringLiteral("Enroll"));
        QVERIFY(form);
        // Checks are compared once TimerRecheck is idle. QTRY_VERIFY processes events between its
        // attempts, which lets the timer fire; a plain QVERIFY would not wait for it.
        QTRY_VERIFY(!test::child<QTimer>(*form, "TimerRecheck")->isActive());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{"7"});
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(), QStringLiteral("Selected: Machine 7 (7)"));
        QVERIFY(test::child<QPushButton>(*form, "bsSkinButtonOK")->isEnabled());

        toggle(*form, 4); // another machine in the same group
        QTRY_VERIFY(!test::child<QTimer>(*form, "TimerRecheck")->isActive());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{"4"});

        toggle(*form, 5); // a machine in another group
        QTRY_VERIFY(!test::child<QTimer>(*form, "TimerRecheck")->isActive());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{"5"});
        QCOMPARE(test::child<QLabel>(*form, "bsSkinStatusPanel1")->text(), QStringLiteral("Selected: Machine 5 (5)"));
        QCOMPARE(currentId(*form), 5);

        toggle(*form, 5); // pressing the checked one keeps it checked
        QTRY_VERIFY(!test::child<QTimer>(*form, "TimerRecheck")->isActive());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{"5"});

        toggle(*form, 2); // a group has no check control
        // No waiting here: Space on a group must not start the timer at all.
        QVERIFY(!test::child<QTimer>(*form, "TimerRecheck")->isActive());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{"5"});
        // The key press must not have given the group a check state either, since a valid value
        // would make a check box appear.
        QCOMPARE(node(*form, 2)->data(0, Qt::CheckStateRole).isValid(), false);

        QTest::mouseClick(test::child<QPushButton>(*form, "bsSkinButtonOK"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }

    void gotoNextMachine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        // The search goes down through groups 1 and 3 without stopping on them, so the root and
        // group 1 both lead to machine 7.
        QTest::newRow("root") << 0 << 7;
        QTest::newRow("group") << 1 << 7;
        QTest::newRow("machine to machine") << 7 << 4;
        // Machine 6 is the last in group 1, so the next one is 5, inside group 2.
        QTest::newRow("across a group") << 6 << 5;
        QTest::newRow("to the top level") << 5 << 8;
        QTest::newRow("last wraps to first") << 8 << 7;
    }
    void gotoNextMachine()
    {
        QFETCH(int, from);
        QFETCH(int, expected);
        auto form = open({}, true);
        QVERIFY(form);
        test::child<QTreeWidget>(*form, "VSTNetwork")->setCurrentItem(node(*form, from));
        QTest::mouseClick(test::child<QToolButton>(*form, "bsSkinSpeedButton16"), Qt::LeftButton);
        QCOMPARE(currentId(*form), expected);
        // The move replaces the selection instead of extending it, and the marker icon leaves the
        // old row.
        QCOMPARE(test::child<QTreeWidget>(*form, "VSTNetwork")->selectedItems(),
                 QList<QTreeWidgetItem*>{node(*form, expected)});
        QVERIFY(!node(*form, expected)->icon(TFormSelectMachines::ColMarker).isNull());
        QVERIFY(node(*form, from)->icon(TFormSelectMachines::ColMarker).isNull());
        QCOMPARE(form->CheckedMachineIDs(), QStringList{}); // moving never checks

        // F3 does the same.
        QCOMPARE(test::child<QAction>(*form, "GotoNextMachine1")->shortcut(), QKeySequence(Qt::Key_F3));
        // trigger() runs the action without a key press, which is why the shortcut is compared
        // separately. The second move goes one machine further, for example from 7 to 4, so the
        // current id must differ.
        test::child<QAction>(*form, "GotoNextMachine1")->trigger();
        QVERIFY(currentId(*form) != expected);
    }

    // The dialog opens with the keyboard on the tree: Space toggles the
    // focused machine, as the hint says, instead of a tool button.
    void spaceTogglesTheFocusedMachine()
    {
        // The window is gone when SelectMachines returns: only names are kept.
        QString focused = QStringLiteral("no window");
        QStringList afterSpace{QStringLiteral("not pressed")};
        whenDialogShown([&](TFormSelectMachines& form) {
            // No focus widget can be relied on before the window is active. If activation times
            // out, the placeholder texts stay in place and the comparisons below fail with a
            // telling value.
            if (!QTest::qWaitForWindowActive(&form))
                return;
            QWidget* widget = QApplication::focusWidget();
            focused = widget ? widget->objectName() : QStringLiteral("nothing");
            if (widget)
                QTest::keyClick(widget, Qt::Key_Space);
            afterSpace = form.CheckedMachineIDs();
        });
        // Machine 5 starts out checked and focused, so a Space that reaches the tree empties the
        // list. With an empty start, a key press that went elsewhere would look the same as that
        // result.
        QStringList machines{"5"};
        QString error;
        // The action leaves the dialog open, whenDialogShown rejects it, and SelectMachines
        // therefore returns false.
        QVERIFY(!SelectMachines(cs, machines, &error, true, QStringLiteral("Execute"), kAnyCaption));
        QCOMPARE(focused, QStringLiteral("VSTNetwork"));
        QCOMPARE(afterSpace, QStringList{}); // machine 5 was checked and focused
    }

    void selectMachinesReturnsOnlyOnOk_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("returned");
        // The incoming list checks 8 and, through group 2, machine 5; the action adds 4. OK
        // returns them in tree order, without the group id or the duplicate.
        QTest::newRow("ok") << true << QStringList{"4", "5", "8"} << true;
        // Cancel must leave the caller's list exactly as passed, duplicate and group id included,
        // even though 4 was checked in the meantime.
        QTest::newRow("cancel") << false << QStringList{"8", "2", "8"} << false;
    }
    void selectMachinesReturnsOnlyOnOk()
    {
        QFETCH(bool, pressOk);
        QFETCH(QStringList, expected);
        QFETCH(bool, returned);
        QStringList machines{"8", "2", "8"};
        QString seenCaption;
        whenDialogShown([&](TFormSelectMachines& form) {
            seenCaption = test::child<QPushButton>(form, "bsSkinButtonOK")->text();
            toggle(form, 4);
            QTest::mouseClick(pressOk ? test::child<QPushButton>(form, "bsSkinButtonOK")
                                      : test::child<QPushButton>(form, "bsSkinButtonCancel"),
                              Qt::LeftButton);
        });
        // The old text must be cleared by the call, on Cancel as well as on OK, so that an empty
        // error tells a cancelled dialog from a failed one.
        QString error = QStringLiteral("stale");
        QCOMPARE(SelectMachines(cs, machines, &error, true, QStringLiteral("Execute"), kAnyCaption), returned);
        QCOMPARE(seenCaption, QStringLiteral("Execute"));
        QCOMPARE(machines, expected);
        QVERIFY(error.isEmpty());
    }

    void selectMachinesFailsWithoutNetwork_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("errorPart");
        // "empty" is a marker, not a connection string; the test swaps it for a newly created
        // database.
        QTest::newRow("no Machine table") << "empty"
                                          << "Machine";
        QTest::newRow("unusable connection string") << "Provider=Oracle;Data Source=x"
                                                    << "not supported";
    }
    void selectMachinesFailsWithoutNetwork()
    {
        QFETCH(QString, connection);
        QFETCH(QString, errorPart);
        QString error;
        if (connection == QLatin1String("empty")) {
            connection = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
            QVERIFY2(!connection.isEmpty(), qPrintable(error));
        }
        QStringList machines{"1", "7"};
        // The database helper wrote to the same variable, so it is emptied to make sure that the
        // text checked below comes from SelectMachines.
        error.clear();
        QVERIFY(!SelectMachines(connection, machines, &error, true, QStringLiteral("Execute"), kAnyCaption));
        QVERIFY2(error.contains(errorPart, Qt::CaseInsensitive), qPrintable(error));
        // A failure leaves the caller's list untouched, just as Cancel does, and no modal dialog
        // may remain open.
        QCOMPARE(machines, (QStringList{"1", "7"}));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SelectMachinesDialogTest)
#include "SelectMachinesDialogTest.moc"
