// The second question of the operations that destroy more than their caption
// says: only the whole-terminal delete asks, names what it erases, and goes on
// only on Yes.
#include "operations/OperationKind.h"

#include "ScriptedDialogs.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;

class OperationConfirmationTest : public QObject {
    Q_OBJECT

private slots:
    // Enum values travel as int, which QtTest can store in a column without registering the types,
    // and are cast back in the test.
    void onlyTheWholeTerminalDeleteAsks_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("answer"); // MsgResult given, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("delete all users, Yes") << int(opDeleteAllUserTemplates) << int(MsgResult::Yes) << true << true;
        QTest::newRow("delete all users, No") << int(opDeleteAllUserTemplates) << int(MsgResult::No) << true << false;
        // The question offers Yes and No only, yet closing it gives Cancel, which has to stop the
        // operation just as No does.
        QTest::newRow("delete all users, closed")
            << int(opDeleteAllUserTemplates) << int(MsgResult::Cancel) << true << false;
        // Runs over the whole enum up to OperationCount. The scripted answer is No while the
        // operation is expected to go on, so a question asked by mistake shows twice: in the count
        // and in the result.
        for (int op = 0; op < OperationCount; ++op) {
            if (op != opDeleteAllUserTemplates)
                QTest::addRow("%s", qPrintable(OperationTitle(OperationKind(op))))
                    << op << int(MsgResult::No) << false << true;
        }
    }
    void onlyTheWholeTerminalDeleteAsks()
    {
        QFETCH(int, operation);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, goesOn);
        ScriptedDialogs dialogs;
        dialogs.messageAnswers = {MsgResult(answer)};
        // The 3 is the number of chosen terminals; it has to come back in the question as "(3)
        // chosen terminal".
        QCOMPARE(ConfirmOperationConsequence(OperationKind(operation), 3), goesOn);
        QCOMPARE(dialogs.asked.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
            QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNo);
            const QString text = dialogs.asked.first().text;
            QVERIFY2(text.contains(QStringLiteral("ALL users")) && text.contains(QStringLiteral("(3) chosen terminal")),
                     qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(OperationConfirmationTest)
#include "OperationConfirmationTest.moc"
