/*
 * Turns a command's arguments into the AppContext the engine works in, and gives the tool its ways
 * of output. A command's parser goes through parseCommandLine first, since the other functions
 * query options that it adds. namedConnectionString then picks a connection string, and
 * installationContext fills the context from it or from the desk's settings. Results go to stdout
 * as UTF-8, errors to stderr in the locale's encoding.
 */
#include "Installation.h"

#include "base/InstallationPaths.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "crypto/StoredTextCipher.h"
#include "db/InstallationContext.h"
#include "db/SystemSchema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace tv::admin {

namespace {

constexpr qint64 connectionFileLimit = 64 * 1024;

QString deskProgramFilePath()
{
    // Appends without a separator, so programFolder() has to end with one.
    return programFolder() + QStringLiteral("vanedesk");
}

} // namespace

QString programFolder()
{
    return ProgramFolderOf(QCoreApplication::applicationFilePath());
}

AppContext installationContext(const QString& connectionString)
{
    AppContext context;
    context.ProgramFilePath = QCoreApplication::applicationFilePath();
    const InstallationPaths paths = FillInstallationContext(context, deskProgramFilePath());
    QString error;
    // A failure here is only reported; the context is still completed and returned.
    if (!PrepareDataFolder(paths, &error))
        printError(error);
    if (!connectionString.isEmpty()) {
        context.SystemConnectionString = connectionString;
    } else {
        // SettingsFilePath and StoredTextKey are read only after FillInstallationContext has
        // worked on the context. A blank or missing setting leaves SystemConnectionString as that
        // call left it.
        const ProfileFile settings(context.SettingsFilePath);
        const QString stored = settings.readString(QStringLiteral("Database"), QStringLiteral("Main"), QString());
        const QString connection = ReadEncipheredSetting(stored, context.StoredTextKey);
        if (!connection.trimmed().isEmpty())
            context.SystemConnectionString = connection;
    }
    // A database made by an earlier version gets what this one writes; the
    // command itself reports a database it cannot open.
    UpgradeSystemSchema(context.SystemConnectionString, nullptr);
    return context;
}

QList<QCommandLineOption> connectionOptions()
{
    return {{QStringLiteral("connection"), QString(), QStringLiteral("string")},
            {QStringLiteral("connection-file"), QString(), QStringLiteral("file")}};
}

bool parseCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    parser.addOptions(connectionOptions());
    // QCommandLineParser takes the first element for the program's name and skips it; without this
    // one the command word would be lost.
    if (parser.parse(QStringList{QStringLiteral("vaneadmin")} + arguments))
        return true;
    printError(parser.errorText());
    return false;
}

std::optional<QString> namedConnectionString(const QCommandLineParser& parser)
{
    // An empty --connection still wins over the file and the environment; installationContext then
    // falls back to the desk's settings.
    if (parser.isSet(QStringLiteral("connection")))
        return parser.value(QStringLiteral("connection"));
    if (parser.isSet(QStringLiteral("connection-file"))) {
        QFile file(parser.value(QStringLiteral("connection-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(
                QStringLiteral("Cannot read the connection file %1: %2").arg(file.fileName(), file.errorString()));
            return std::nullopt;
        }
        // The limit keeps a huge file from being read whole for its first line.
        const QByteArray text = file.read(connectionFileLimit);
        const QString line = QString::fromUtf8(text.split('\n').constFirst()).trimmed();
        if (line.isEmpty()) {
            printError(QStringLiteral("The connection file %1 holds no connection string on its first line.")
                           .arg(file.fileName()));
            return std::nullopt;
        }
        return line;
    }
    return qEnvironmentVariable("TV_CONNECTION").trimmed();
}

std::optional<AppContext> installationContext(const QCommandLineParser& parser)
{
    const std::optional<QString> connection = namedConnectionString(parser);
    if (!connection)
        return std::nullopt;
    return installationContext(*connection);
}

void printError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
}

QString escapedField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void printLine(const QString& text)
{
    // Written by byte count, so a NUL inside the text does not cut the line short.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

} // namespace tv::admin
