// The connection-string editor as the operator leaves it: OK without touching
// anything reports no change, whatever form the string was written in.

#include "db/TFormConnectionString.h"

#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace tv;

namespace {

// Runs `operate` on the editor once it is up, then presses OK.
std::optional<QString> editAndConfirm(const QString& current, std::function<void(QDialog*)> operate = {})
{
    // EditConnectionString does not return until the dialog closes, so the dialog has to be worked
    // from a timer that fires in its event loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // No modal widget is active until the editor is up; the timer then simply tries again 10
        // ms later.
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // Stopped before operate runs, because simulated typing can process events and a further
        // tick would start the operation a second time.
        timer.stop();
        if (operate)
            operate(editor);
        editor->accept();
    });
    timer.start();
    // The lambda holds references to locals of this function. They stay valid because this call
    // returns only after the dialog is closed.
    return EditConnectionString(nullptr, current);
}

} // namespace

// An empty optional means "no change" and a value is the new string. The tests check both outcomes
// on the real dialog.
class EditConnectionStringTest : public QObject {
    Q_OBJECT
private slots:
    void okWithoutChangeIsUnchanged_data()
    {
        QTest::addColumn<QString>("current");
        QTest::newRow("sqlite") << "Provider=SQLite;Data Source=/srv/tallyvane/Data/Vanedesk.db";
        QTest::newRow("sqlite, trailing ;") << "Provider=SQLite;Data Source=/srv/Vanedesk.db;";
        QTest::newRow("sqlite, keys in other case") << "provider=sqlite;data source=/srv/Vanedesk.db";
        QTest::newRow("sqlite, no provider") << "Data Source=/srv/Vanedesk.db";
        // The password holds an unquoted semicolon, and the port is absent; neither may turn into
        // a reported change.
        QTest::newRow("postgresql, no port")
            << "Provider=PostgreSQL;Host=db.example;Database=tv;User ID=desk;Password=Se;cret";
        QTest::newRow("postgresql, other order and blanks")
            << " Database = tv ; provider=postgresql;HOST=db.example;port=5432;Password=\"a;b\";user id=desk ;";
        QTest::newRow("postgresql, default host") << "Provider=PostgreSQL;Database=tv";
        QTest::newRow("odbc") << "Provider=ODBC;DSN=names;UID=me;PWD=pw;";
        QTest::newRow("not understood") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Vanedesk.mdb";
    }
    void okWithoutChangeIsUnchanged()
    {
        QFETCH(QString, current);
        test::ScriptedDialogs dialogs;
        const std::optional<QString> edited = editAndConfirm(current);
        // On failure this prints the string the editor returned, which shows what was rewritten.
        QVERIFY2(!edited, qPrintable(edited.value_or(QString())));
    }

    void changedFieldIsReported()
    {
        test::ScriptedDialogs dialogs;
        const std::optional<QString> edited =
            editAndConfirm(QStringLiteral("provider=sqlite;data source=/srv/a.db;"), [](QDialog* editor) {
                // Finds the field by its object name, so renaming it in the editor breaks this
                // test.
                auto* file = editor->findChild<QLineEdit*>(QStringLiteral("EditFile"));
                QVERIFY(file);
                // Selecting the old path makes the typed text replace it instead of being added to
                // it.
                file->selectAll();
                QTest::keyClicks(file, QStringLiteral("/srv/b.db"));
            });
        QVERIFY(edited);
        QVERIFY2(edited->contains(QStringLiteral("/srv/b.db")), qPrintable(*edited));
    }
};

// The editor is a widget, so this test needs a full QApplication.
QTEST_MAIN(EditConnectionStringTest)
#include "EditConnectionStringTest.moc"
