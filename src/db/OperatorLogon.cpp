#include "db/OperatorLogon.h"

#include "base/AppContext.h"
#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/SqlSession.h"

#include <exception>

namespace tv {

namespace {

QString storedTextKey(const AppContext& context)
{
    return context.StoredTextKey.isEmpty() ? BuildStoredTextKey(context.ProgramFolder) : context.StoredTextKey;
}

bool passwordMatches(const AppContext& context, const QString& password, const QString& stored, bool* enciphered)
{
    *enciphered = !IsPasswordHash(stored);
    if (!*enciphered)
        return VerifyPassword(password, stored);
    return EncipherText(password, storedTextKey(context)) == stored;
}

// Replaces an enciphered password by the hash form. Only the row still holding
// the value that was checked is changed; a failure leaves it as it was, and the
// logon that has already succeeded stands.
void upgradeStoredPassword(SqlSession& session, const QString& userName, const QString& password,
                           const QString& enciphered)
{
    try {
        session.exec(QStringLiteral("UPDATE Users SET Password=? WHERE UserName=? AND Password=?"),
                     {HashPassword(password), userName, enciphered});
    } catch (const std::exception&) {
    }
}

} // namespace

LogonResult CheckLogon(const AppContext& context, const QString& userName, const QString& password)
{
    LogonResult result;
    if (userName.isEmpty()) {
        result.message = QStringLiteral("User Name not provided!");
        return result;
    }
    try {
        SqlSession session(context.SystemConnectionString);
        if (!session.isOpen()) {
            result.message = session.errorText();
            return result;
        }
        SqlResult row = session.exec(
            QStringLiteral("SELECT UserName, AdministratorOnTYV, Password FROM Users WHERE UserName=?"), {userName});
        if (!row.ok()) {
            result.message = row.errorText();
            return result;
        }
        if (!row.next()) {
            result.message = QStringLiteral("Invalid User Name!");
            return result;
        }
        const QString stored = row.text(QStringLiteral("Password"));
        const int administrator = row.integer(QStringLiteral("AdministratorOnTYV"));
        row.release();

        bool enciphered = false;
        if (!passwordMatches(context, password, stored, &enciphered)) {
            result.message = QStringLiteral("Wrong Password!");
            return result;
        }
        if (administrator != 1) {
            result.message = QStringLiteral("Insufficient Privilege!");
            return result;
        }
        if (enciphered)
            upgradeStoredPassword(session, userName, password, stored);
        result.ok = true;
        result.message = QStringLiteral("OK");
    } catch (const std::exception& e) {
        result.ok = false;
        result.message = QString::fromLocal8Bit(e.what());
    }
    return result;
}

PasswordStoreResult StoreOperatorPassword(const AppContext& context, const QString& userName,
                                          const QString& newPassword)
{
    PasswordStoreResult result;
    try {
        const QString stored = HashPassword(newPassword);
        SqlSession session(context.SystemConnectionString);
        if (!session.isOpen()) {
            result.errorText = session.errorText();
            return result;
        }
        SqlResult existing = session.exec(QStringLiteral("SELECT UserName FROM Users WHERE UserName=?"), {userName});
        if (!existing.ok()) {
            result.errorText = existing.errorText();
            return result;
        }
        if (!existing.next()) {
            result.status = PasswordStoreResult::NoSuchAccount;
            return result;
        }
        existing.release();
        SqlResult update =
            session.exec(QStringLiteral("UPDATE Users SET Password=? WHERE UserName=?"), {stored, userName});
        if (!update.ok()) {
            result.errorText = update.errorText();
            return result;
        }
        result.status = update.rowsAffected() == 0 ? PasswordStoreResult::NoSuchAccount : PasswordStoreResult::Stored;
    } catch (const std::exception& e) {
        result.status = PasswordStoreResult::Failed;
        result.errorText = QString::fromLocal8Bit(e.what());
    }
    return result;
}

} // namespace tv
