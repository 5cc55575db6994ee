// The machine page on both database engines: filling it from a Machine row
// (labels, gauges, connection fields) without marking it changed, and saving
// the settings with their refusals, the trimmed name and unusual names.

#include "crypto/DeskSettings.h"
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/MachineInfo.h"
#include "network/MachinePage.h"
#include "network/PieColours.h"
#include "ui/DeskFrame.h"
#include "ui/GaugePanel.h"
#include "ui/PieGauge.h"

#include "ControlByName.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace tv;
using tv::test::control;

namespace {

// Records what the page asks of the main window.

const QString fuchsia = PieQColor(PieColour::Fuchsia).name();
// Colours are compared by name, as #rrggbb text, so a failing comparison prints something
// readable.
const QString red = PieQColor(PieColour::Red).name();

} // namespace

// Tests the machine page against real databases. A test adds its rows, loads one into a page on a
// fake main window, acts through the page's controls, and reads the result back from the table,
// not just from the page.
class MachinePageTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    // Started once in initTestCase; each test then takes its own database from it.
    test::TestDatabases dbs;

    // A machine as a new one is created, with `changes` over the defaults.
    int addMachine(const QString& cs, const QVariantMap& changes = {})
    {
        // A QVariantMap keeps its keys sorted, so keys() and values() come in the same order and
        // each value lands in its column.
        QVariantMap v{{"ParentID", 0},
                      {"AType", -2},
                      {"Name", "Machine"},
                      {"Active", 1},
                      {"ReaderID", 0},
                      {"ConnectionType", 3},
                      {"Host", "192.168.1."},
                      {"Port", 3001},
                      {"ComPort", 0},
                      {"BaudRate", 4},
                      {"UseModemInitString", 0},
                      {"ModemInitString", "AT&K0&M0"},
                      {"NeverUpdated", 1},
                      {"NeverDownloaded", 1},
                      {"UserCap", 0},
                      {"UsersEnrolled", 0},
                      {"dlogCap", 0},
                      {"dlogsPresent", 0}};
        // A key that is not among the defaults, such as LastInfoUpdateDate, becomes a further
        // column of the insert; without it the column is left to the table.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            v[it.key()] = it.value();
        const QStringList columns = v.keys(); // the test's own fixed column names
        SqlSession session(cs);
        // One question mark is written for each column: three columns give "?,?,?". The values are
        // bound, so they need no quoting.
        const qint64 id = session.insert(QStringLiteral("INSERT INTO Machine (%1) VALUES (%2)")
                                             .arg(columns.join(','), QStringList(columns.size(), "?").join(',')),
                                         v.values());
        if (id < 0)
            qWarning() << session.errorText();
        // A failed insert returns the negative number after the warning above, and no row has that
        // ID.
        return int(id);
    }
    // Reads one column of a machine straight from the database, past the page. If the row does not
    // exist the result is an invalid QVariant, which toInt() turns into 0 and toString() into an
    // empty text.
    static QVariant column(const QString& cs, int id, const QString& name)
    {
        SqlSession session(cs);
        SqlResult rows = session.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {id});
        return rows.next() ? rows.value(name) : QVariant();
    }

private slots:
    void initTestCase() { dbs.start(); }
    // Runs after each data row, so no pooled connection to the database of one row is left open
    // for the next.
    void cleanup() { ClosePooledConnections(); }

    void loadShowsLabelsAndGauges_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("infoText");
        QTest::addColumn<QStringList>("users"); // used, free, caption
        QTest::addColumn<QStringList>("logs");  // used, free, caption, colour
        const QString neverText = QStringLiteral(
            "Machine Information Never Updated from Hardware! , please click on \"Update Machine Information\"");
        const QDate date(2024, 3, 5);
        // 5 March 2024 is a Tuesday. The page formats with the computer's locale, so the expected
        // date and time are made with it too and the test passes under other regional settings.
        const QString updated =
            QStringLiteral("Last time Updated: Tuesday %1 at: %2")
                .arg(QLocale::system().toString(date, QLocale::ShortFormat), LocalTimeText(QTime(14, 7, 9)));
        // Without a capacity there is nothing to divide by: the page then shows 100% used and 0%
        // free, while both counts are 0.
        const QStringList noUsers{" Used: 0 , 100%", " Free: 0 , 0%", "Total Users Capacity: 0 Users"};
        // The colour at the end is not compared for rows without a log capacity; the test expects
        // red for them.
        const QStringList noLogs{" Used: 0 , 100%", " Free: 0 , 0%", "Total Trasactions Capacity: 0", fuchsia};
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            // The flag says the machine was updated, but without a date there is nothing to show,
            // so the text for a machine never updated is expected.
            QTest::addRow("%s/updated but no date", engine)
                << e << QVariantMap{{"NeverUpdated", 0}, {"LastInfoUpdateDate", ""}} << neverText << noUsers << noLogs;
            QTest::addRow("%s/updated at a time", engine) << e
                                                          << QVariantMap{{"NeverUpdated", 0},
                                                                         {"LastInfoUpdateDate", "2024/03/05"},
                                                                         {"LastInfoUpdateTime", "14:07:09"}}
                                                          << updated << noUsers << noLogs;
            // 950 of 1000 logs is 95% used and 5% free, which turns the logs red. The users are
            // 90% full at the same time and keep their usual colour.
            QTest::addRow("%s/logs 5 %% free", engine)
                << e << QVariantMap{{"UserCap", 500}, {"UsersEnrolled", 450}, {"dlogCap", 1000}, {"dlogsPresent", 950}}
                << neverText << QStringList{" Used: 450 , 90%", " Free: 50 , 10%", "Total Users Capacity: 500 Users"}
                << QStringList{" Used: 950 , 95%", " Free: 50 , 5%", "Total Trasactions Capacity: 1000", red};
            // 850 of 1000 leaves 15% free, enough for fuchsia. As a red machine was loaded just
            // before, this also shows that the colour is set back.
            QTest::addRow("%s/logs 15 %% free", engine)
                << e << QVariantMap{{"dlogCap", 1000}, {"dlogsPresent", 850}} << neverText << noUsers
                << QStringList{" Used: 850 , 85%", " Free: 150 , 15%", "Total Trasactions Capacity: 1000", fuchsia};
        }
    }
    void loadShowsLabelsAndGauges()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, infoText);
        QFETCH(QStringList, users);
        QFETCH(QStringList, logs);
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const int id = addMachine(cs, row);
        // 100 of 100 logs used leaves nothing free, so loading this machine turns the logs red.
        const int redOne = addMachine(cs, {{"dlogCap", 100}, {"dlogsPresent", 100}});

        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        QVERIFY(page.LoadMachinePage(redOne)); // the previous machine leaves the logs red
        QVERIFY(page.LoadMachinePage(id));
        // Filling the fields must not count as an edit, so no change is reported; the saved state
        // is reported once for each of the two loads.
        QCOMPARE(frame.changed, 0);
        QCOMPARE(frame.saved, 2);

        QCOMPARE(control<QLabel>(page, "bsSkinStdLabelLastInfoUpdate")->text(), infoText);
        QCOMPARE(control<QLabel>(page, "bsSkinStdLabelLastInfoUpdate")->font().pointSize(), 10);
        // The messages asking the operator to act are bold; a real date is in normal weight.
        QCOMPARE(control<QLabel>(page, "bsSkinStdLabelLastInfoUpdate")->font().bold(),
                 !infoText.startsWith("Last time"));
        // No data row clears NeverDownloaded, so this text is the same for all of them.
        QCOMPARE(control<QLabel>(page, "bsSkinStdLabelLastDownloadDateTime")->text(),
                 QStringLiteral("Machine Templates Never Downloaded from Hardware! , please click on "
                                "\"Download ALL Templates\""));
        QVERIFY(control<QLabel>(page, "bsSkinStdLabelLastDownloadDateTime")->font().bold());

        QCOMPARE((QStringList{control<GaugePanel>(page, "PanelUsedCapacity")->text(),
                              control<GaugePanel>(page, "PanelFreeCapacity")->text(),
                              control<QLabel>(page, "LabelCapacityCaption")->text()}),
                 users);
        // The colour is taken off first, so the list left over holds just the three texts compared
        // next.
        const QString logsColour = logs.takeLast();
        QCOMPARE((QStringList{control<GaugePanel>(page, "PanelUsedLogs")->text(),
                              control<GaugePanel>(page, "PanelFreeLogs")->text(),
                              control<QLabel>(page, "LabelLogsCaption")->text()}),
                 logs);
        // Without a log capacity the colour stays as the last machine left it.
        QCOMPARE(control<GaugePanel>(page, "PanelUsedLogs")->colour().name(),
                 row.contains("dlogCap") ? logsColour : red);
        // The pie and the panel beside it must always show the same colour.
        QCOMPARE(control<PieGauge>(page, "GaugeLogs")->foreColor(),
                 control<GaugePanel>(page, "PanelUsedLogs")->colour());
        // A key missing from the row gives 0 here, which is also the default addMachine stores, so
        // rows without users expect an empty gauge.
        QCOMPARE(control<PieGauge>(page, "GaugeCapacity")->maximum(), row.value("UserCap").toInt());
        QCOMPARE(control<PieGauge>(page, "GaugeCapacity")->progress(), row.value("UsersEnrolled").toInt());
        // The users' colour is expected to be fuchsia in every row, even at 90% used: the change
        // to red is for the logs.
        QCOMPARE(control<GaugePanel>(page, "PanelUsedCapacity")->colour().name(), fuchsia);
    }

    // The stored date and time in the computer's formats, seconds included and no time zone.
    void lastTimeTextsInTheComputersFormats()
    {
        // The labels are made from a row filled by hand, without a database or a page.
        MachineRow row;
        row.lastInfoUpdateDate = QStringLiteral("2024/03/05");
        row.lastInfoUpdateTime = QStringLiteral("14:07:09");
        row.lastDownloadDate = QStringLiteral("2023/12/31");
        row.lastDownloadTime = QStringLiteral("09:00:00");
        // With a fixed locale the expected texts can be written out, whatever the computer's
        // settings: 14:07:09 becomes 2:07:09 PM.
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(LastInfoUpdateLabel(row, us).text, QStringLiteral("Last time Updated: Tuesday 3/5/24 at: 2:07:09 PM"));
        QCOMPARE(LastDownloadLabel(row, us).text,
                 QStringLiteral("Last time Downloaded: Sunday 12/31/23 at: 9:00:00 AM"));
        QVERIFY(!LastDownloadLabel(row, us).bold);
        row.lastDownloadTime = QStringLiteral("9:00:00"); // not 8 characters
        // The date is still valid, but a time of 7 characters is enough to drop the whole label to
        // the text for a machine never downloaded.
        QVERIFY(LastDownloadLabel(row, us).text.startsWith(QStringLiteral("Machine Templates Never Downloaded")));
        // The flag wins over the stored date and time, which are both still valid.
        row.neverUpdated = true;
        QVERIFY(LastInfoUpdateLabel(row, us).text.startsWith(QStringLiteral("Machine Information Never Updated")));
    }

    void connectionTypeFieldsAndSave_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("storedType");
        QTest::addColumn<int>("chosenItem"); // -1: keep what is shown
        QTest::addColumn<QString>("shownItem");
        QTest::addColumn<QString>("addressLabel");
        QTest::addColumn<QList<bool>>("shown"); // address, port, COM/baud, modem
        QTest::addColumn<int>("savedType");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            // Type 4 has no item of its own and is shown as Ethernet. Saving without touching the
            // box therefore writes 3, the code of that item.
            QTest::addRow("%s/Ethernet UDP", engine) << e << 4 << -1 << "Ethernet"
                                                     << "IP Address " << QList<bool>{true, true, false, false} << 3;
            // Item 1 is stored as 2: the position in the box is not the code in the table.
            QTest::addRow("%s/choose Dial-up", engine)
                << e << 3 << 1 << "Dial-up"
                << "Telephone Number " << QList<bool>{true, false, true, true} << 2;
            QTest::addRow("%s/choose Direct", engine) << e << 3 << 0 << "Direct"
                                                      << "IP Address " << QList<bool>{false, false, true, false} << 1;
            // Item 3 is stored as 5 and not 4, because 4 is the UDP type. A new item needs its
            // code set apart from its position.
            QTest::addRow("%s/choose GSM", engine) << e << 1 << 3 << "GSM Network"
                                                   << "Mobile Number " << QList<bool>{true, false, true, true} << 5;
            // A code without an item selects nothing, leaves all fields visible and is written
            // back as it was. The label also keeps the text without a blank at the end, unlike "IP
            // Address " after a known type.
            QTest::addRow("%s/unknown code kept", engine) << e << 0 << -1 << ""
                                                          << "IP Address" << QList<bool>{true, true, true, true} << 0;
        }
    }
    void connectionTypeFieldsAndSave()
    {
        QFETCH(int, storedType);
        QFETCH(int, chosenItem);
        QFETCH(QString, shownItem);
        QFETCH(QString, addressLabel);
        QFETCH(QList<bool>, shown);
        QFETCH(int, savedType);
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const int id = addMachine(cs, {{"ConnectionType", storedType}});

        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        // isVisible() is true only for a widget whose parents are shown too, so without this line
        // each visibility below would be false.
        page.show();
        // The load runs with the frame marked as loading. The mark is taken off before an item is
        // chosen, so that the choice counts as the operator's edit.
        frame.loading = true;
        QVERIFY(page.LoadMachinePage(id));
        frame.loading = false;
        QCOMPARE(frame.changed, 0);
        if (chosenItem >= 0) {
            control<QComboBox>(page, "bsSkinComboBoxConnectionType")->setCurrentIndex(chosenItem);
            // Checked before the address is typed, because that edit may report a change of its
            // own.
            QCOMPARE(frame.changed, 1);
            control<QLineEdit>(page, "bsSkinEditIPAddress")->setText(QStringLiteral("+44 20 7946 0958"));
        }
        QCOMPARE(control<QComboBox>(page, "bsSkinComboBoxConnectionType")->currentText(), shownItem);
        QCOMPARE(control<QLabel>(page, "bsSkinStdLabelIPAddress")->text(), addressLabel);
        // COM port and baud rate form one entry, as do the modem box and its text; a pair counts
        // as shown only when both of its parts are visible.
        const QList<bool> visible{control<QLineEdit>(page, "bsSkinEditIPAddress")->isVisible(),
                                  control<QLineEdit>(page, "bsSkinEditPort")->isVisible(),
                                  control<QComboBox>(page, "bsSkinComboBoxCOMPort")->isVisible()
                                      && control<QComboBox>(page, "bsSkinComboBoxBaudRate")->isVisible(),
                                  control<QCheckBox>(page, "bsSkinCheckRadioBoxUseModemInitString")->isVisible()
                                      && control<QLineEdit>(page, "bsSkinEditModemInitString")->isVisible()};
        QCOMPARE(visible, shown);

        QString error;
        QVERIFY2(page.SaveMachineSettings(&error), qPrintable(error));
        QCOMPARE(column(cs, id, "ConnectionType").toInt(), savedType);
        // Compared with the field and not with a fixed text, since rows that choose nothing keep
        // the default address. For Direct the field is hidden, yet its text is saved as well.
        QCOMPARE(column(cs, id, "Host").toString(), control<QLineEdit>(page, "bsSkinEditIPAddress")->text());
    }

    void saveStoresNamesUnchanged_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Pasted into a statement, this name would end the text and start a second command. Stored
        // as a value it comes back letter for letter.
        const QString quoted = QStringLiteral("O'Hara \"East\"; DROP TABLE Machine; --");
        // 300 characters must come back complete: a column or field that cuts names short would
        // fail here.
        const QString longName = QString(300, QLatin1Char('x'));
        // Letters beyond Latin-1 have to pass through the field, the connection and the table of
        // both engines.
        const QString letters = QStringLiteral("Café Zürich Łódź 東京");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            // Blanks and tabs around the name are dropped, while the blank inside it stays.
            QTest::addRow("%s/blanks around", engine) << e << "  Front Door \t"
                                                      << "Front Door";
            QTest::addRow("%s/quotes and semicolons", engine) << e << quoted << quoted;
            QTest::addRow("%s/long", engine) << e << longName << longName;
            QTest::addRow("%s/non-ASCII", engine) << e << letters << letters;
        }
    }
    void saveStoresNamesUnchanged()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const int id = addMachine(cs);
        // A second machine, to show that saving writes to the loaded ID alone.
        const int other = addMachine(cs, {{"Name", "Other"}});

        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        QVERIFY(page.LoadMachinePage(id));
        // Created after the load, so it counts just what saving sends.
        QSignalSpy saved(&page, &MachinePage::machineSaved);
        page.setMachineName(typed);
        // The blank before the number is accepted, and 7 is stored.
        control<QLineEdit>(page, "bsSkinEditReaderID")->setText(QStringLiteral(" 7"));
        // The baud rate is stored as the position in its box, so item 11 is expected as 11 in the
        // table.
        control<QComboBox>(page, "bsSkinComboBoxBaudRate")->setCurrentIndex(11);
        control<QCheckBox>(page, "bsSkinCheckRadioBoxUseModemInitString")->setChecked(true);
        QVERIFY(frame.changed > 0);

        QString error;
        QVERIFY2(page.SaveMachineSettings(&error), qPrintable(error));
        QCOMPARE(saved.count(), 1);
        // The signal carries the trimmed name, the same text that is stored and then shown on the
        // page.
        QCOMPARE(saved.first().first().toString(), stored);
        QCOMPARE(page.machineName(), stored);
        QCOMPARE(column(cs, id, "Name").toString(), stored);
        QCOMPARE(column(cs, id, "ReaderID").toInt(), 7);
        QCOMPARE(column(cs, id, "BaudRate").toInt(), 11);
        QCOMPARE(column(cs, id, "UseModemInitString").toInt(), 1);
        QCOMPARE(column(cs, other, "Name").toString(), QStringLiteral("Other"));

        // The name is cleared before loading again, so a match afterwards can come only from the
        // database and not from text left on the page.
        page.setMachineName(QString());
        QVERIFY(page.LoadMachinePage(id));
        QCOMPARE(page.machineName(), stored);
        QCOMPARE(control<QCheckBox>(page, "bsSkinCheckRadioBoxUseModemInitString")->isChecked(), true);
    }

    // Saving the address of another machine row keeps what the operator
    // wrote but warns that both rows are one terminal; a row of its own is
    // saved without a word.
    void sameTerminalWarned()
    {
        // This test has no data rows and so no engine column; it makes its SQLite database by
        // hand.
        QString setupError;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &setupError);
        QVERIFY2(!cs.isEmpty(), qPrintable(setupError));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        addMachine(cs, {{"Name", "Gate"}, {"Host", "10.0.0.7"}, {"ReaderID", 1}});
        const int id = addMachine(cs);
        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        QVERIFY(page.LoadMachinePage(id));
        // A new machine has reader 0. With reader 1 and the same default port, the address alone
        // decides whether the two rows are the same terminal.
        control<QLineEdit>(page, "bsSkinEditReaderID")->setText(QStringLiteral("1"));
        test::ScriptedDialogs dialogs;
        // The first address belongs to no other row and brings no message; the second is Gate's
        // and brings one. Both saves must succeed, so one message in all is expected.
        for (const char* host : {"10.0.0.8", "10.0.0.7"}) {
            control<QLineEdit>(page, "bsSkinEditIPAddress")->setText(QString::fromLatin1(host));
            QString error;
            QVERIFY2(page.SaveMachineSettings(&error), qPrintable(error));
        }
        QCOMPARE(dialogs.messageTexts().size(), 1);
        QVERIFY2(dialogs.messageTexts().first().startsWith(
                     QStringLiteral("The terminal at 10.0.0.7:3001, reader 1 is registered already as \"Gate\"")),
                 qPrintable(dialogs.messageTexts().first()));
        // The warning does not undo the save: the address shared with Gate is in the table.
        QCOMPARE(column(cs, id, "Host").toString(), QStringLiteral("10.0.0.7"));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("readerId");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("rowDeleted");
        QTest::addColumn<QString>("error");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s/blank name", engine) << e << "   "
                                                   << "1"
                                                   << "3001" << false << "Please provide Machine Name!";
            // The whole text has to be a number; the leading 12 is not taken from it.
            QTest::addRow("%s/reader not a number", engine)
                << e << "Gate"
                << "12a"
                << "3001" << false << "Invalid value \"12a\" for ReaderID: a whole number is required";
            QTest::addRow("%s/port not a number", engine)
                << e << "Gate"
                << "1"
                << "30 01" << false << "Invalid value \"30 01\" for Port: a whole number is required";
            // The values lie just outside the limits: -1 and 255 around 0 to 254 for the reader, 0
            // and 65536 around 1 to 65535 for the port. In each row the other field is valid, so
            // the message can name only one of them.
            const QList<std::tuple<const char*, const char*, const char*>> outOfRange{
                {"-1", "3001", "Invalid value \"-1\" for ReaderID: it must be from 0 to 254"},
                {"255", "3001", "Invalid value \"255\" for ReaderID: it must be from 0 to 254"},
                {"1", "0", "Invalid value \"0\" for Port: it must be from 1 to 65535"},
                {"1", "65536", "Invalid value \"65536\" for Port: it must be from 1 to 65535"},
                {"1", "-3001", "Invalid value \"-3001\" for Port: it must be from 1 to 65535"},
            };
            for (const auto& [reader, port, text] : outOfRange)
                QTest::addRow("%s/reader %s port %s", engine, reader, port)
                    << e << "Gate" << reader << port << false << text;
            // The ID is known only once the row has been inserted, so %1 stays in the text until
            // the test fills it in.
            QTest::addRow("%s/row gone", engine)
                << e << "Gate"
                << "1"
                << "3001" << true << "Machine with ID \"%1\" does not exist or its duplicated!";
        }
    }
    void saveRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, readerId);
        QFETCH(QString, port);
        QFETCH(bool, rowDeleted);
        QFETCH(QString, error);
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const int id = addMachine(cs, {{"Name", "Stored"}});

        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        QVERIFY(page.LoadMachinePage(id));
        QSignalSpy saved(&page, &MachinePage::machineSaved);
        page.setMachineName(name);
        control<QLineEdit>(page, "bsSkinEditReaderID")->setText(readerId);
        control<QLineEdit>(page, "bsSkinEditPort")->setText(port);
        // The row is deleted after the load, so the page still holds an ID that no longer has a
        // row when it saves.
        if (rowDeleted)
            QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM Machine WHERE ID=?"), {id}));

        QString text;
        QVERIFY(!page.SaveMachineSettings(&text));
        // Only the text for the missing row has a place for the ID; the others are compared as
        // they are.
        QCOMPARE(text, error.contains("%1") ? error.arg(id) : error);
        QCOMPARE(saved.count(), 0);
        // A refusal leaves the typed text in the fields, so the operator can correct it instead of
        // typing it again.
        QCOMPARE(control<QLineEdit>(page, "bsSkinEditReaderID")->text(), readerId);
        QCOMPARE(control<QLineEdit>(page, "bsSkinEditPort")->text(), port);
        // The blank name is the case that shows the trimming: "   " comes back empty even though
        // the save was refused. "Gate" is the same either way.
        QCOMPARE(page.machineName(), rowDeleted ? name : name.trimmed());
        if (!rowDeleted) {
            // Nothing is written in part: with a wrong port, even the valid new name "Gate" must
            // not reach the table.
            QCOMPARE(column(cs, id, "Name").toString(), QStringLiteral("Stored"));
            QCOMPARE(column(cs, id, "Port").toInt(), 3001);
        }
    }

    void loadingAMissingMachineShowsTheError_data() { test::TestDatabases::addEngineRows(); }
    void loadingAMissingMachineShowsTheError()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        test::FakeDeskFrame frame(ctx);
        MachinePage page(frame);
        // The database is new and no machine was added, so the ID 4711 has no row.
        QVERIFY(!page.LoadMachinePage(4711));
        // Loading shows the message itself, while SaveMachineSettings hands its error text back to
        // the caller. Exactly one message is expected.
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{QStringLiteral("Machine with ID \"4711\" does not exist or its duplicated!")});
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Error);
        // The saved state is reported for a failed load too, so the page does not count as changed
        // afterwards.
        QCOMPARE(frame.saved, 1);
        // The page keeps the ID it was asked for even though no row was found.
        QCOMPARE(page.machineId(), 4711);
    }
};

// The page and its controls are widgets, so the tests run under the application object made here.
QTEST_MAIN(MachinePageTest)
#include "MachinePageTest.moc"
