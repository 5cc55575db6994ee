// Connection strings: parsing, formatting, masking and what they name.

#include "db/ConnectionString.h"
#include "db/SystemConnection.h"

#include <QtTest>

using namespace tv;

class ConnectionStringTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("flat"); // key, value, key, value ...
        QTest::newRow("plain") << "Provider=SQLite;Data Source=/d/Vanedesk.db" << true
                               << QStringList{"Provider", "SQLite", "Data Source", "/d/Vanedesk.db"};
        // Blanks around keys and values are dropped, and the empty piece after the last semicolon
        // is no item.
        QTest::newRow("blanks and trailing ;")
            << " Provider = PostgreSQL ; Port= 5432 ;" << true << QStringList{"Provider", "PostgreSQL", "Port", "5432"};
        // Inside quotes a semicolon or equals sign is plain text, and a doubled quote stands for
        // one: "a;b=c""d" is read as a;b=c"d.
        QTest::newRow("quoted ; and =") << "Password=\"a;b=c\"\"d\";User ID=x" << true
                                        << QStringList{"Password", "a;b=c\"d", "User ID", "x"};
        // An empty value is kept as an item of its own, whereas an empty key, as in =x below,
        // makes the whole string invalid.
        QTest::newRow("empty value") << "Password=;User ID=x" << true << QStringList{"Password", "", "User ID", "x"};
        QTest::newRow("no =") << "hello world" << false << QStringList{};
        QTest::newRow("empty key") << "=x" << false << QStringList{};
        QTest::newRow("unclosed quote") << "Password=\"abc" << false << QStringList{};
        // Once a quoted value is closed, further text before the semicolon is an error and is not
        // joined to the value.
        QTest::newRow("text after quote") << "Password=\"abc\"x;" << false << QStringList{};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, flat);
        const auto items = ParseConnectionString(text);
        QCOMPARE(items.has_value(), valid);
        // An invalid string gives no items, so there is nothing to take apart; going on would read
        // an empty optional.
        if (!valid)
            return;
        // Keys and values are laid out in turn to match the flat column, which checks the order of
        // the items as well as their content.
        QStringList got;
        for (const auto& [k, v] : *items)
            got << k << v;
        QCOMPARE(got, flat);
        // Formatting and parsing again gives the same items.
        QCOMPARE(*ParseConnectionString(FormatConnectionString(*items)), *items);
    }

    void keysIgnoreCase()
    {
        // Besides the case of the keys, this covers PWD as another name for Password. The
        // provider's value keeps its own spelling here and is matched without regard to case when
        // the target is resolved.
        const auto items = ParseConnectionString(
            QStringLiteral("PROVIDER=postgresql;host=db;PORT=6543;database=tv;user id=me;PWD=pw"));
        QVERIFY(items);
        QCOMPARE(ConnectionStringValue(*items, QStringLiteral("Provider")), QStringLiteral("postgresql"));
        QString error;
        const auto target = ResolveConnectionString(
            QStringLiteral("PROVIDER=postgresql;host=db;PORT=6543;database=tv;user id=me;PWD=pw"), &error);
        QVERIFY2(target, qPrintable(error));
        QCOMPARE(target->provider, DatabaseProvider::PostgreSQL);
        QCOMPARE(target->host, QStringLiteral("db"));
        QCOMPARE(target->port, 6543);
        QCOMPARE(target->database, QStringLiteral("tv"));
        QCOMPARE(target->userName, QStringLiteral("me"));
        QCOMPARE(target->password, QStringLiteral("pw"));
        // Formatting the target may write other key spellings than the input had, so the targets
        // are compared, not the texts.
        QCOMPARE(*ResolveConnectionString(FormatConnectionTarget(*target)), *target);
    }

    void resolveProviders()
    {
        // Without a Provider the string is taken as SQLite.
        auto sqlite = ResolveConnectionString(QStringLiteral("Data Source=/x/y.db"));
        QVERIFY(sqlite);
        QCOMPARE(sqlite->provider, DatabaseProvider::SQLite);
        QCOMPARE(sqlite->fileName, QStringLiteral("/x/y.db"));
        auto odbc =
            ResolveConnectionString(QStringLiteral("Provider=ODBC;Driver={PostgreSQL Unicode};Server=h;Pwd=\"a;b\""));
        QVERIFY(odbc);
        QCOMPARE(odbc->provider, DatabaseProvider::ODBC);
        // Only the Provider item is taken out. The rest keeps its braces, quotes and key spelling,
        // as it is meant for the ODBC driver and not for this program.
        QCOMPARE(odbc->odbcConnectionString, QStringLiteral("Driver={PostgreSQL Unicode};Server=h;Pwd=\"a;b\""));
        QString error;
        // A port that is not a number refuses the whole string instead of falling back to a
        // default, and the message has to name the key.
        QVERIFY(!ResolveConnectionString(QStringLiteral("Provider=PostgreSQL;Database=x;Port=abc"), &error));
        QVERIFY(error.contains(QLatin1String("Port")));
    }

    // Every value a string names survives formatting the target again.
    void targetRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("SQLite read-only") << "Provider=SQLite;Data Source=/d/a.db;Mode=Read";
        QTest::newRow("PostgreSQL time-out") << "Provider=PostgreSQL;Host=h;Database=d;User ID=u;Password=p;Timeout=45";
        // A time-out equal to the default must survive as well, whether it is written out or left
        // out when formatting.
        QTest::newRow("PostgreSQL default time-out") << "Provider=PostgreSQL;Host=h;Database=d;Timeout=10";
        QTest::newRow("PostgreSQL Connect Timeout") << "Provider=PostgreSQL;Database=d;Connect Timeout=2";
    }
    void targetRoundTrip()
    {
        QFETCH(QString, text);
        const auto target = ResolveConnectionString(text);
        QVERIFY(target);
        const QString formatted = FormatConnectionTarget(*target);
        // The comparison is between targets, since the formatted text may differ from the row's
        // text in order or key names. Formatting a second time must then change nothing more.
        QCOMPARE(*ResolveConnectionString(formatted), *target);
        // Formatting is stable: the formatted string formats to itself.
        QCOMPARE(FormatConnectionTarget(*ResolveConnectionString(formatted)), formatted);
    }

    void defaultConnectionString()
    {
        // The folder is given with its closing slash and the file name follows it directly, with
        // no second slash between them.
        QCOMPARE(MakeDefaultConnectionString(QStringLiteral("/opt/tallyvane/Data/")),
                 QStringLiteral("Provider=SQLite;Data Source=/opt/tallyvane/Data/Vanedesk.db"));
        const auto target =
            ResolveConnectionString(MakeDefaultConnectionString(QStringLiteral("/opt/tallyvane/Data/")));
        QVERIFY(target);
        QCOMPARE(target->fileName, QStringLiteral("/opt/tallyvane/Data/Vanedesk.db"));
    }

    void sameConnectionString_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // The password is in mixed case on purpose: the rows below change the case of keys, which
        // must not matter, and of the password, which must.
        const QString pg = QStringLiteral("Provider=PostgreSQL;Host=db;Database=tv;User ID=me;Password=Pw");
        QTest::newRow("identical") << pg << pg << true;
        QTest::newRow("keys and provider in other case, trailing ;")
            << pg << "provider=postgresql;HOST=db;database=tv;user id=me;password=Pw;" << true;
        QTest::newRow("other order, blanks") << pg << " Password = Pw ; Database=tv;Host=db ;User ID=me;Provider=PostgreSQL"
                                             << true;
        // Leaving the port out and writing 5432 name the same server, so the comparison has to
        // work on what the strings mean; 5433 in the next row is another one.
        QTest::newRow("default port written out") << pg << pg + ";Port=5432" << true;
        QTest::newRow("other port") << pg << pg + ";Port=5433" << false;
        QTest::newRow("password in other case") << pg << "Provider=PostgreSQL;Host=db;Database=tv;User ID=me;Password=pw"
                                                 << false;
        QTest::newRow("other database") << pg << "Provider=PostgreSQL;Host=db;Database=tv2;User ID=me;Password=Pw"
                                        << false;
        QTest::newRow("sqlite without provider") << "Provider=SQLite;Data Source=/d/a.db" << "Data Source=/d/a.db"
                                                 << true;
        QTest::newRow("sqlite, file name case") << "Data Source=/d/a.db" << "Data Source=/d/A.db" << false;
        // The same file opened read-only counts as another connection, because the two allow
        // different things.
        QTest::newRow("sqlite, read only") << "Data Source=/d/a.db" << "Data Source=/d/a.db;Mode=Read" << false;
        // For ODBC the keys are compared without regard to case but the values exactly: uid=me
        // equals UID=me, while UID=Me in the next row does not.
        QTest::newRow("odbc, keys in other case") << "Provider=ODBC;DSN=x;UID=me" << "provider=odbc;dsn=x;uid=me;"
                                                  << true;
        QTest::newRow("odbc, other value") << "Provider=ODBC;DSN=x;UID=me" << "Provider=ODBC;DSN=x;UID=Me" << false;
        QTest::newRow("access, keys in other case")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=V.mdb" << "provider=microsoft.jet.oledb.4.0;data source=V.mdb;"
            << true;
        QTest::newRow("empty and blank") << "" << " " << true;
        // Neither text can be parsed, so they are compared character by character and the blank at
        // the end makes them differ.
        QTest::newRow("malformed, compared as written") << "junk" << "junk " << false;
    }
    void sameConnectionString()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(SameConnectionString(a, b), same);
        // The answer must not depend on which string comes first.
        QCOMPARE(SameConnectionString(b, a), same);
    }

    void mask_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("password") << "Provider=PostgreSQL;Database=x;User ID=me;Password=Secret"
                                  << "Provider=PostgreSQL;Database=x;User ID=me;Password=*****";
        QTest::newRow("pwd any case") << "Provider=ODBC;DSN=x;PWD=Secret"
                                      << "Provider=ODBC;DSN=x;PWD=*****";
        // The quoted value is replaced as a whole, quotes included. Stopping at the semicolon
        // inside it would leave cret" readable.
        QTest::newRow("quoted with ;") << "Password=\"Se;cret\";User ID=me"
                                       << "Password=*****;User ID=me";
        QTest::newRow("no password") << "Provider=SQLite;Data Source=/x.db"
                                     << "Provider=SQLite;Data Source=/x.db";
        // Masking must also work on text that does not parse, since a mistyped string can still
        // hold a real password. The pieces around it stay as they are.
        QTest::newRow("malformed") << "junk;Password=Secret;more junk"
                                   << "junk;Password=*****;more junk";
        // A quote that is never closed reaches to the end of the text, so everything after the
        // equals sign is masked, the blank included. The blank before the sign stays.
        QTest::newRow("malformed quote") << "Pwd = \"Sec;ret"
                                         << "Pwd =*****";
    }
    void mask()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(MaskConnectionString(text), masked);
        // A second check that holds whatever the masked column says. In the two rows where a
        // semicolon splits the word it can't find anything, so there the exact comparison does the
        // work.
        QVERIFY(!MaskConnectionString(text).contains(QLatin1String("Secret")));
    }
};

QTEST_GUILESS_MAIN(ConnectionStringTest)
#include "ConnectionStringTest.moc"
