/*
 * Offers to create a missing SQLite system database and, if the operator agrees, asks for the
 * organisation, the first operator and a password before making the file. The questions come
 * before any change on disk, so cancelling one of them leaves nothing behind. A failed creation
 * removes the file again, and pooled connections are closed on both outcomes. The returned value
 * tells the caller whether there was nothing to offer, the operator declined, or creation failed
 * or succeeded.
 */
#include "db/DefaultDatabaseCreation.h"

#include "base/DialogSeam.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/SystemSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

namespace tv {

namespace {

const QString caption = QStringLiteral("New System Database");

std::optional<QString> ask(const QString& prompt, const QString& initial, bool password)
{
    InputRequest request;
    request.caption = caption;
    request.prompt = prompt;
    request.initialText = initial;
    request.password = password;
    return Dialogs().inputText(request);
}

// Asks until the answer is not blank; nullopt when cancelled.
std::optional<QString> askFilled(const QString& prompt, const QString& initial, const QString& blankText)
{
    // Only an answer with text or a cancel leaves the loop. Each new round offers the same initial
    // text again, not the last answer.
    for (;;) {
        const std::optional<QString> answer = ask(prompt, initial, false);
        if (!answer)
            return std::nullopt;
        if (!answer->trimmed().isEmpty())
            return answer->trimmed();
        ShowError(blankText);
    }
}

// The password typed twice the same; nullopt when cancelled.
std::optional<QString> askPassword(const QString& operatorName)
{
    for (;;) {
        const std::optional<QString> first =
            ask(QStringLiteral("Password of the operator %1:").arg(operatorName), QString(), true);
        if (!first)
            return std::nullopt;
        // Unlike the names, the password is not trimmed: blanks count as characters, and it is
        // passed on exactly as typed.
        if (first->isEmpty()) {
            ShowError(QStringLiteral("Please provide a password!"));
            continue;
        }
        const std::optional<QString> second = ask(QStringLiteral("Type the password again:"), QString(), true);
        if (!second)
            return std::nullopt;
        // The comparison is exact, including letter case. After a mismatch both entries are asked
        // again, since either could be the mistyped one.
        if (*first == *second)
            return first;
        ShowError(QStringLiteral("The two passwords are not the same; please type them again."));
    }
}

} // namespace

DefaultDatabaseOffer OfferDefaultDatabaseCreation(const QString& connectionString)
{
    QString error;
    const std::optional<ConnectionTarget> target = ResolveConnectionString(connectionString, &error);
    // Only a writable SQLite target whose file is absent gets the offer. A string that does not
    // resolve also ends here, without a message. QFileInfo::exists follows links and is false for
    // a link whose target is gone, so the link itself is tested too and such a path is left alone.
    if (!target || target->provider != DatabaseProvider::SQLite || target->readOnly
        || QFileInfo::exists(target->fileName) || QFileInfo(target->fileName).isSymLink())
        return DefaultDatabaseOffer::NotNeeded;

    // This form is for the messages only; file operations keep using target->fileName.
    const QString file = QDir::toNativeSeparators(target->fileName);
    if (ShowMessage(MsgIcon::Confirmation, MsgButtons::YesNo,
                    QStringLiteral("The database file %1 does not exist yet.\r\n\r\nWould you like to create it now?")
                        .arg(file))
        != MsgResult::Yes)
        return DefaultDatabaseOffer::Declined;

    const std::optional<QString> organization = askFilled(QStringLiteral("Name of the organisation:"), QString(),
                                                          QStringLiteral("Please provide the organisation name!"));
    if (!organization)
        return DefaultDatabaseOffer::Declined;
    const std::optional<QString> operatorName =
        askFilled(QStringLiteral("Name of the first operator (an administrator):"), QStringLiteral("Administrator"),
                  QStringLiteral("Please provide the operator name!"));
    if (!operatorName)
        return DefaultDatabaseOffer::Declined;
    const std::optional<QString> password = askPassword(*operatorName);
    if (!password)
        return DefaultDatabaseOffer::Declined;

    // mkpath also succeeds when the folder is already there, so this fails only if it cannot be
    // made.
    if (!QDir().mkpath(QFileInfo(target->fileName).absolutePath())) {
        ShowError(QStringLiteral("Could not create the system database: the folder of %1 cannot be made (%2).")
                      .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        return DefaultDatabaseOffer::Failed;
    }
    if (!CreateSystemDatabaseWithOperator(connectionString, *organization, *operatorName, *password, &error)) {
        // The connections have to be closed before the file is removed, as Windows does not delete
        // a file that is still open. Removing it matters because a half-made file would count as
        // existing, and the next call would answer NotNeeded. The file was absent when the offer
        // began, so no earlier data is meant here.
        ClosePooledConnections();
        QFile::remove(target->fileName);
        ShowError(error);
        return DefaultDatabaseOffer::Failed;
    }
    // Closes the calling thread's pooled connections, so its next use of the pool opens the
    // finished database anew.
    ClosePooledConnections();
    ShowMessage(MsgIcon::Information, MsgButtons::Ok,
                QStringLiteral("The system database %1 was created with the operator %2.").arg(file, *operatorName));
    return DefaultDatabaseOffer::Created;
}

} // namespace tv
