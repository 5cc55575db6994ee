// The connection-string editor: what it returns keeps every value of the
// string it started from that has no field of its own (Mode=Read, Timeout).

#include "db/ConnectionString.h"
#include "db/TFormConnectionString.h"

#include "ControlByName.h"

#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace tv;

class ConnectionStringEditorTest : public QObject {
    Q_OBJECT

private slots:
    void keepsValuesWithoutFields_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("field"); // the edit the operator types into
        QTest::addColumn<QString>("typed");
        QTest::newRow("SQLite read-only") << "Provider=SQLite;Data Source=/data/a.db;Mode=Read"
                                          << "EditFile"
                                          << "/data/b.db";
        QTest::newRow("PostgreSQL time-out")
            << "Provider=PostgreSQL;Host=db1;Port=5432;Database=tv;User ID=me;Password=pw;Timeout=45"
            << "EditHost"
            << "db2";
        QTest::newRow("PostgreSQL time-out, password changed")
            << "Provider=PostgreSQL;Host=db1;Port=5432;Database=tv;User ID=me;Password=pw;Timeout=3"
            << "EditPassword"
            << "new";
    }
    void keepsValuesWithoutFields()
    {
        QFETCH(QString, current);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        // Read without a check, so each row's starting string has to be one that resolves.
        const ConnectionTarget before = *ResolveConnectionString(current);

        TFormConnectionString editor(current);
        // Unchanged, the editor gives back the string it started from.
        QCOMPARE(editor.connectionString(), current);

        editor.show();
        QLineEdit* edit = tv::test::control<QLineEdit>(editor, qPrintable(field));
        // With the old text selected, typing replaces it. Otherwise db2 would be added to db1, and
        // the contains() check at the end would still pass.
        edit->selectAll();
        QTest::keyClicks(edit, typed);

        const auto after = ResolveConnectionString(editor.connectionString());
        QVERIFY2(after, qPrintable(editor.connectionString()));
        // Compared on the resolved targets, so the editor may order or spell the string
        // differently as long as Mode=Read and Timeout=45 keep their meaning.
        QCOMPARE(after->readOnly, before.readOnly);
        QCOMPARE(after->connectTimeoutSeconds, before.connectTimeoutSeconds);
        // Guards the checks above: an editor that ignored the typing would keep both values and
        // pass them.
        QVERIFY(editor.connectionString() != current);
        QVERIFY(editor.connectionString().contains(typed));
    }

    void okWithoutChangeChangesNothing()
    {
        const QString current = QStringLiteral("Provider=SQLite;Data Source=/data/a.db;Mode=Read");
        // Has to be queued before the editor is opened, because the call below returns only once
        // the dialog is closed. The timer fires in the dialog's own event loop, finds it among the
        // top-level windows and accepts it.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* editor = qobject_cast<TFormConnectionString*>(w))
                    editor->accept();
        });
        // An empty optional, not the old string, is the answer when OK is pressed with nothing
        // changed, so a caller can tell that there is nothing to store.
        QCOMPARE(EditConnectionString(nullptr, current), std::optional<QString>());
    }
};

QTEST_MAIN(ConnectionStringEditorTest)
#include "ConnectionStringEditorTest.moc"
