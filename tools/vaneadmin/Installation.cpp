#include "Installation.h"

#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "crypto/DeskSettings.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"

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
    return context;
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
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

} // namespace tv::admin
