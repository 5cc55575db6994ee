#include "Installation.h"

#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "crypto/DeskSettings.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"

#include <QCoreApplication>

#include <cstdio>

namespace tv::admin {

QString programFolder()
{
    return ProgramFolderOf(QCoreApplication::applicationFilePath());
}

QString deskConnectionString()
{
    const QString folder = programFolder();
    const ProfileFile settings(folder + QStringLiteral("vanedesk.ini"));
    const QString stored = settings.readString(QStringLiteral("Database"), QStringLiteral("Main"), QString());
    const QString connection = ReadEncipheredSetting(stored, BuildStoredTextKey(folder));
    return connection.trimmed().isEmpty() ? MakeDefaultConnectionString(DataFolderOf(folder)) : connection;
}

AppContext installationContext(const QString& connectionString)
{
    AppContext context;
    context.ProgramFilePath = QCoreApplication::applicationFilePath();
    context.ProgramFolder = programFolder();
    context.DataFolder = DataFolderOf(context.ProgramFolder);
    context.SettingsFilePath = context.ProgramFolder + QStringLiteral("vanedesk.ini");
    context.StoredTextKey = BuildStoredTextKey(context.ProgramFolder);
    context.DefaultConnectionString = MakeDefaultConnectionString(context.DataFolder);
    context.SystemConnectionString = connectionString.isEmpty() ? deskConnectionString() : connectionString;
    // A database made by an earlier version gets what this one writes; the
    // command itself reports a database it cannot open.
    UpgradeSystemSchema(context.SystemConnectionString, nullptr);
    return context;
}

void printError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
}

void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

} // namespace tv::admin
