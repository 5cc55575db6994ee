/*
 * Lays out a program folder inside a temporary directory and fills a context whose paths all
 * derive from that one base string, so nothing points to a real installation. The subfolders are
 * made first. ScopedSystemDatabase works on a context it doesn't own and changes just the system
 * connection string.
 */
#include "TestContext.h"

#include "base/ProgramFolder.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"

#include <QDir>

namespace tv::test {

TestContext::TestContext(const QString& systemConnectionString)
{
    const QString base = folder();
    for (const char* sub : {"Data", "Skin", "System", "Updates"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    m_context.ProgramFilePath = base + QStringLiteral("vanedesk");
    m_context.ProgramFolder = base;
    m_context.DataFolder = DataFolderOf(base);
    m_context.SettingsFilePath = SettingsFilePathOf(m_context.ProgramFilePath);
    m_context.SkinFilePath = SkinFolderOf(base) + QStringLiteral("Longhorn.skn");
    m_context.StoredTextKey = BuildStoredTextKey(base);
    m_context.DefaultConnectionString = MakeDefaultConnectionString(m_context.DataFolder);
    m_context.SystemConnectionString = systemConnectionString;
}

QString TestContext::folder() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestContext::filePath(const QString& relative) const
{
    return folder() + relative;
}

// Keeps a copy of the old string before overwriting it. Nested guards must end in reverse order,
// and the context must outlive them.
ScopedSystemDatabase::ScopedSystemDatabase(AppContext& context, const QString& connectionString)
    : m_context(context), m_saved(context.SystemConnectionString)
{
    m_context.SystemConnectionString = connectionString;
}

ScopedSystemDatabase::~ScopedSystemDatabase()
{
    m_context.SystemConnectionString = m_saved;
}

} // namespace tv::test
