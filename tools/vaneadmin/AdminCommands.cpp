/*
 * Carries out the commands of the administration tool: it creates system databases, sets operator
 * passwords, enciphers and deciphers text, writes update settings files, and makes update keys and
 * packages. RunAdminCommand chooses by the first word. Commands kept in other modules get the raw
 * arguments, while those here share one option parser and read their values from it. The commands
 * here return 0 for success, 2 for a refused command line or input and 1 when the work itself
 * fails. Connection strings are masked before they are shown, and passwords are taken from a file,
 * standard input or a prompt, not from an option's value.
 */
#include "AdminCommands.h"

#include "base/AppContext.h"
#include "base/InstallationPaths.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "crypto/DeskSettings.h"
#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/ConnectionString.h"
#include "db/OperatorLogon.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"
#include "update/UpdateSignature.h"

#include "FleetCommands.h"
#include "Installation.h"
#include "PasswordInput.h"
#include "PunchCommands.h"
#include "RunCommand.h"
#include "StatusCommand.h"
#include "TemplateCommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace tv::admin {

namespace {

// Holds only the commands handled in this module. The others bring their own usage texts, which
// RunAdminCommand prints after this one in two places, for help and for an unknown command. A new
// usage text has to be added to both.
const char* usageText = "Usage: vaneadmin <command> [options]\n"
                        "\n"
                        "Commands:\n"
                        "  init-db     Create a system database with one settings row and a first operator.\n"
                        "              Operator passwords are stored as salted PBKDF2-SHA256 hashes.\n"
                        "              --organization NAME   organisation name (the tree's root caption)\n"
                        "              --connection-file FILE  database to create: the connection string on the\n"
                        "                                    first line of FILE (or $TV_CONNECTION, or\n"
                        "                                    --connection STRING); default: Vanedesk.db in\n"
                        "                                    the data folder (Data/ here, or the user's\n"
                        "                                    ~/.local/share/tallyvane for an installed copy)\n"
                        "              --user NAME           first operator (default: Administrator)\n"
                        "              --password-file FILE  read the password from the first line of FILE\n"
                        "              --password-stdin      read the password from standard input\n"
                        "                                    (otherwise it is asked for at the terminal)\n"
                        "              --if-missing          do nothing when the default database file exists\n"
                        "              --no-register         do not make it the desk's system database\n"
                        "  set-password  Set the password of an existing operator.\n"
                        "              --user NAME           the operator (required)\n"
                        "              --connection-file FILE  system database (or $TV_CONNECTION, or\n"
                        "                                    --connection STRING; default: the desk's)\n"
                        "              --password-file FILE  read the password from the first line of FILE\n"
                        "              --password-stdin      read the password from standard input\n"
                        "                                    (otherwise it is asked for at the terminal)\n"
                        "  encipher    Encipher each line of standard input with the stored-text cipher.\n"
                        "  decipher    Decipher each line of standard input.\n"
                        "  remote-dat  Write an update settings file from name=value lines.\n"
                        "              --output FILE         the file to write (e.g. System/remote.dat)\n"
                        "              --input FILE          read the lines from FILE instead of standard input\n"
                        "  keygen-update PRIVATE.pem PUBLIC.pem\n"
                        "              Make the key pair that signs updates (deploy PUBLIC.pem as\n"
                        "              System/update-public.pem; keep PRIVATE.pem off the servers).\n"
                        "  publish-update ARCHIVE.zip PRIVATE.pem OUTPUT-FOLDER VERSION NOTES ADDRESS\n"
                        "              Write updates.zip, updates.zip.sig (VERSION, size and SHA-256 of\n"
                        "              the archive, signed) and latest.txt for the server.\n"
                        "\n"
                        "encipher, decipher and remote-dat take --key-file FILE to use another\n"
                        "installation's key file; by default the key of this program folder is used.\n";

// --key-file builds the key from another installation's file. Otherwise the key of this
// installation is taken, and the connection string is passed empty because only the key is used
// from that context.
QString keyFrom(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("key-file")))
        return BuildStoredTextKey(LoadKeySource(parser.value(QStringLiteral("key-file"))));
    return installationContext(QString()).StoredTextKey;
}

// Reads to the end of the device and strips the line ends. A last line without a newline counts as
// a line too.
QStringList readLines(QIODevice& device)
{
    QStringList lines;
    QTextStream in(&device);
    QString line;
    while (in.readLineInto(&line))
        lines << line;
    return lines;
}

// The input is read to its end before a caller handles the first line, so encipher and decipher
// print nothing until standard input is closed. If standard input cannot be opened the result is
// the same as for empty input.
QStringList readStandardInputLines()
{
    QFile in;
    // Opened on the existing stdin handle, which QFile does not close when it goes out of scope.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return readLines(in);
}

// Writes UTF-8 whatever the locale is. The length is passed explicitly, so a line holding a null
// character is not cut short as it would be with fputs.
void writeStandardOutput(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// --password-file wins when both options are given, and without either the password is asked for.
// On nullopt the reason is in errorText and the caller prints it.
std::optional<QString> passwordFrom(const QCommandLineParser& parser, QString* errorText)
{
    PasswordSource source = PasswordSource::Prompt;
    if (parser.isSet(QStringLiteral("password-file")))
        source = PasswordSource::File;
    else if (parser.isSet(QStringLiteral("password-stdin")))
        source = PasswordSource::StandardInput;
    return ReadPassword(source, parser.value(QStringLiteral("password-file")), errorText);
}

// The order matters to the person running it: the name, the connection and the --if-missing test
// come before the password, so nobody types one for a command that would have nothing to do.
int initDatabase(const QCommandLineParser& parser)
{
    const QString organization = parser.value(QStringLiteral("organization")).trimmed();
    if (organization.isEmpty()) {
        printError(QStringLiteral("init-db needs --organization NAME."));
        return 2;
    }
    // nullopt means the connection options could not be used. An empty string means none was
    // named, and then the installation's default is taken.
    const std::optional<QString> named = namedConnectionString(parser);
    if (!named)
        return 2;
    const AppContext installation = installationContext(*named);
    const QString connection = named->isEmpty() ? installation.DefaultConnectionString : *named;
    QString error;
    // Checks the connection string before anything is created, and yields the provider and file
    // name that the next test needs.
    const std::optional<ConnectionTarget> target = ResolveConnectionString(connection, &error);
    if (!target) {
        printError(error);
        return 2;
    }
    // Only SQLite has a file to look for, so for other providers the option has no effect and
    // creation is attempted. The test uses whichever SQLite file the connection names, not only
    // the default one. Finding it counts as success, so a start script can run this each time.
    if (parser.isSet(QStringLiteral("if-missing")) && target->provider == DatabaseProvider::SQLite
        && QFileInfo::exists(target->fileName)) {
        std::fputs("The system database exists already; nothing to do.\n", stderr);
        return 0;
    }

    const std::optional<QString> password = passwordFrom(parser, &error);
    if (!password) {
        printError(error);
        return 2;
    }

    // Tests whether --user was given, not whether it is empty. Thus --user "" is refused below
    // instead of quietly becoming Administrator.
    const QString user = parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user")).trimmed()
                                                              : QStringLiteral("Administrator");
    if (user.isEmpty()) {
        printError(QStringLiteral("The operator name must not be empty."));
        return 2;
    }
    if (!CreateSystemDatabaseWithOperator(connection, organization, user, *password, &error)) {
        printError(error);
        return 1;
    }
    // Done after the creation, so the desk's settings are not pointed at a database that could not
    // be made. The connection string may hold a password and is therefore stored enciphered with
    // the installation's key.
    if (!parser.isSet(QStringLiteral("no-register"))) {
        ProfileFile settings(installation.SettingsFilePath);
        // A failure here does not undo the creation. The message says that the database exists,
        // because running the command again would meet it.
        if (!settings.writeString(QStringLiteral("Database"), QStringLiteral("Main"),
                                  WriteEncipheredSetting(connection, installation.StoredTextKey))) {
            printError(QStringLiteral("The database was created but not made the desk's system database: ")
                       + UnwritableFileText(settings.path(), settings.errorString()));
            return 1;
        }
    }
    std::fprintf(stderr, "Created the system database %s with the operator %s.\n",
                 MaskConnectionString(connection).toLocal8Bit().constData(), user.toLocal8Bit().constData());
    return 0;
}

// Looks the operator up first, so that a mistyped name is reported before a password is asked for,
// and stores the new password in a second step.
int setPassword(const QCommandLineParser& parser)
{
    const QString user = parser.value(QStringLiteral("user")).trimmed();
    if (user.isEmpty()) {
        printError(QStringLiteral("set-password needs --user NAME."));
        return 2;
    }
    const std::optional<AppContext> installation = installationContext(parser);
    if (!installation)
        return 2;
    const QString connection = installation->SystemConnectionString;
    QString error;
    if (!ResolveConnectionString(connection, &error)) {
        printError(error);
        return 2;
    }
    const QString shown = MaskConnectionString(connection);
    // Declared outside the block because it outlives the session. The block closes the database
    // before the password prompt, which may wait for as long as the user likes.
    QString operatorName;
    {
        SqlSession session(connection);
        if (!session.isOpen()) {
            printError(QStringLiteral("Cannot open the system database %1: %2").arg(shown, session.errorText()));
            return 1;
        }
        const OperatorLookup found = FindOperatorAccount(session, user);
        if (!found.ok) {
            printError(QStringLiteral("Cannot read the operators of %1: %2").arg(shown, found.errorText));
            return 1;
        }
        if (!found.account) {
            printError(QStringLiteral("There is no operator %1 in %2.").arg(user, shown));
            return 1;
        }
        // From here on the name as the account holds it is used, not the one typed, so the store
        // step and the messages refer to the account that was found.
        operatorName = found.account->userName;
    }

    const std::optional<QString> password = passwordFrom(parser, &error);
    if (!password) {
        printError(error);
        return 2;
    }
    // Only the connection string is filled in. It is the one already resolved above, so the
    // password goes to the database in which the operator was found.
    AppContext context;
    context.SystemConnectionString = connection;
    const PasswordStoreResult stored = StoreOperatorPassword(context, operatorName, *password);
    // The account can disappear between the lookup and this step, for instance while the prompt
    // waits. That case gets its own message, and other failures bring their text with them.
    if (stored.status != PasswordStoreResult::Stored) {
        printError(QStringLiteral("Could not store the password: ")
                   + (stored.status == PasswordStoreResult::NoSuchAccount
                          ? QStringLiteral("there is no operator %1 in %2.").arg(operatorName, shown)
                          : stored.errorText));
        return 1;
    }
    std::fprintf(stderr, "Set the password of the operator %s in %s.\n", operatorName.toLocal8Bit().constData(),
                 shown.toLocal8Bit().constData());
    return 0;
}

// Lines are handled one by one and in order, each with the same key, and an empty line is
// enciphered like the others.
int encipherLines(const QCommandLineParser& parser)
{
    const QString key = keyFrom(parser);
    for (const QString& line : readStandardInputLines())
        writeStandardOutput(EncipherText(line, key));
    return 0;
}

int decipherLines(const QCommandLineParser& parser)
{
    const QString key = keyFrom(parser);
    int lineNumber = 0;
    int failures = 0;
    for (const QString& line : readStandardInputLines()) {
        ++lineNumber;
        try {
            // DecipherText runs before the write, so when it throws, nothing is written for that
            // line.
            writeStandardOutput(DecipherText(line, key));
        } catch (const CipherError& e) {
            printError(QStringLiteral("line %1: %2").arg(lineNumber).arg(e.message()));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Reads and checks the whole input before the output file is opened, so one bad line leaves an
// existing settings file as it was.
int writeRemoteDat(const QCommandLineParser& parser)
{
    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty()) {
        printError(QStringLiteral("remote-dat needs --output FILE."));
        return 2;
    }
    QStringList lines;
    if (parser.isSet(QStringLiteral("input"))) {
        QFile in(parser.value(QStringLiteral("input")));
        if (!in.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("Cannot read %1: %2").arg(in.fileName(), in.errorString()));
            return 1;
        }
        lines = readLines(in);
    } else {
        lines = readStandardInputLines();
    }
    QStringList entries;
    for (const QString& line : std::as_const(lines)) {
        // Blank lines and lines whose first visible character is # are skipped, so a commented
        // template can be used as input.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Only the presence of "=" is checked, so "name=" passes as an entry with an empty value.
        // Trimming affects the ends alone: " a = b " becomes "a = b".
        if (!line.contains(QLatin1Char('='))) {
            printError(QStringLiteral("Not a name=value line: ") + line);
            return 2;
        }
        entries << line.trimmed();
    }
    // Without this, an empty input or one of comments alone would replace a working settings file
    // with a list of no entries.
    if (entries.isEmpty()) {
        printError(QStringLiteral("No name=value lines given."));
        return 2;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // keeps the earlier file. The condition stops at the first step that fails, and errorString()
    // then tells why.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(EncipherListFile(entries, keyFrom(parser))) < 0
        || !file.commit()) {
        printError(QStringLiteral("Cannot write %1: %2").arg(output, file.errorString()));
        return 1;
    }
    return 0;
}

// The order of the two files matters: the private key's path comes first, then the public one's.
int makeUpdateKeys(const QStringList& files)
{
    if (files.size() != 2) {
        printError(QStringLiteral("keygen-update needs PRIVATE.pem and PUBLIC.pem."));
        return 2;
    }
    QString error;
    if (!GenerateUpdateKeyPair(files.at(0), files.at(1), &error)) {
        printError(error);
        return 1;
    }
    return 0;
}

// The six values are told apart by position alone. Notes of several words must be quoted: an
// unquoted "Faster sync" makes seven values and is refused.
int publishUpdate(const QStringList& values)
{
    if (values.size() != 6) {
        printError(QStringLiteral("publish-update needs ARCHIVE.zip PRIVATE.pem OUTPUT-FOLDER VERSION NOTES ADDRESS."));
        return 2;
    }
    QString error;
    if (!PublishUpdate(values.at(0), values.at(1), values.at(2), values.at(3), values.at(4), values.at(5), &error)) {
        printError(error);
        return 1;
    }
    return 0;
}

} // namespace

int RunAdminCommand(const QStringList& arguments)
{
    // An explicit request for help goes to standard output with exit code 0. A call without
    // arguments is a usage error, so the same text goes to standard error with exit code 2.
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help")
        || arguments.first() == QLatin1String("-h")) {
        std::fputs(usageText, arguments.isEmpty() ? stderr : stdout);
        std::fputs(fleetUsageText, arguments.isEmpty() ? stderr : stdout);
        std::fputs(punchesUsageText, arguments.isEmpty() ? stderr : stdout);
        std::fputs(statusUsageText, arguments.isEmpty() ? stderr : stdout);
        std::fputs(templatesUsageText, arguments.isEmpty() ? stderr : stdout);
        std::fputs(runUsageText, arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString command = arguments.first();
    // These commands are handed over before the parser below sees the arguments, because they
    // define options it does not know and would refuse. They receive the list with the command
    // word still first.
    if (command == QLatin1String("groups"))
        return RunGroupsCommand(arguments);
    if (command == QLatin1String("machines"))
        return RunMachinesCommand(arguments);
    if (command == QLatin1String("punches"))
        return RunPunchesCommand(arguments);
    if (command == QLatin1String("status"))
        return RunStatusCommand(arguments);
    if (command == QLatin1String("templates"))
        return RunTemplatesCommand(arguments);
    if (command == QLatin1String("run"))
        return RunOperationCommand(arguments);

    // One set of options serves the commands that are left. An option of one is therefore accepted
    // with another, which does not look at it.
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("organization"), QString(), QStringLiteral("name")},
        {QStringLiteral("user"), QString(), QStringLiteral("name")},
        {QStringLiteral("password-file"), QString(), QStringLiteral("file")},
        {QStringLiteral("password-stdin"), QString()},
        {QStringLiteral("if-missing"), QString()},
        {QStringLiteral("no-register"), QString()},
        {QStringLiteral("key-file"), QString(), QStringLiteral("file")},
        {QStringLiteral("output"), QString(), QStringLiteral("file")},
        {QStringLiteral("input"), QString(), QStringLiteral("file")},
    });
    parser.addOptions(connectionOptions());
    QStringList withProgram = arguments;
    // QCommandLineParser takes the first element for the program's name and skips it. Replacing
    // the command word keeps it from showing up among the positional arguments.
    withProgram.replace(0, QStringLiteral("vaneadmin"));
    // These two commands take their values by position. For the others a stray word is an error,
    // which catches a forgotten "--" or missing quotes.
    const bool takesFiles = command == QLatin1String("keygen-update") || command == QLatin1String("publish-update");
    if (!parser.parse(withProgram) || (!takesFiles && !parser.positionalArguments().isEmpty())) {
        // An empty error text means that parsing succeeded, so the unexpected positional arguments
        // are what is reported.
        printError(parser.errorText().isEmpty()
                       ? QStringLiteral("Unexpected argument: ") + parser.positionalArguments().join(QLatin1Char(' '))
                       : parser.errorText());
        return 2;
    }

    if (command == QLatin1String("init-db"))
        return initDatabase(parser);
    if (command == QLatin1String("set-password"))
        return setPassword(parser);
    if (command == QLatin1String("encipher"))
        return encipherLines(parser);
    if (command == QLatin1String("decipher"))
        return decipherLines(parser);
    if (command == QLatin1String("remote-dat"))
        return writeRemoteDat(parser);
    if (command == QLatin1String("keygen-update"))
        return makeUpdateKeys(parser.positionalArguments());
    if (command == QLatin1String("publish-update"))
        return publishUpdate(parser.positionalArguments());
    // Reached only after the options were parsed, so an unknown command with an unknown option is
    // reported for the option first.
    printError(QStringLiteral("Unknown command: ") + command);
    std::fputs(usageText, stderr);
    std::fputs(fleetUsageText, stderr);
    std::fputs(punchesUsageText, stderr);
    std::fputs(statusUsageText, stderr);
    std::fputs(templatesUsageText, stderr);
    std::fputs(runUsageText, stderr);
    return 2;
}

} // namespace tv::admin
