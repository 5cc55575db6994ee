/*
 * Checks an operator's typed name and password against the Users table and replaces stored
 * passwords. CheckLogon and StoreOperatorPassword both open a session on the system database and
 * resolve the typed name through FindOperatorAccount, and from then on address the row by the name
 * as stored. Two stored forms are accepted: a hash, which is verified, and the enciphered text,
 * which is compared with the enciphered input. A logon that passes every check with the enciphered
 * form rewrites it as a hash. Exceptions are caught here and turned into texts in the result.
 */
#include "db/OperatorLogon.h"

#include "base/AppContext.h"
#include "crypto/PasswordHash.h"
#include "crypto/StoredTextCipher.h"
#include "db/FirstRow.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"

#include <exception>

namespace tv {

namespace {

// A key set in the context wins; only when it is empty is one built from the program folder. The
// enciphered comparison works only with the key the stored text was made with.
QString storedTextKey(const AppContext& context)
{
    return context.StoredTextKey.isEmpty() ? BuildStoredTextKey(context.ProgramFolder) : context.StoredTextKey;
}

// The form of `stored` decides the check. `enciphered` is set before either comparison, so it is
// valid after a mismatch too, and CheckLogon later uses it to decide on the upgrade.
bool passwordMatches(const AppContext& context, const QString& password, const QString& stored, bool* enciphered)
{
    *enciphered = !IsPasswordHash(stored);
    if (!*enciphered)
        return VerifyPassword(password, stored);
    // The stored text is not deciphered: the typed password is enciphered with the same key and
    // the two results are compared.
    return EncipherText(password, storedTextKey(context)) == stored;
}

// The stored name is put in front of `values`, so the first placeholder of any `condition` passed
// here must be the one for UserName. With "UserName=? AND Password=?" and {enciphered}, the bound
// values are the stored name, then the enciphered text.
SqlResult updateFirstOfName(SqlSession& session, const QString& storedName, const QString& password,
                            const QString& condition = QStringLiteral("UserName=?"), const QVariantList& values = {})
{
    return FirstRow(session, QStringLiteral("Users"), RowKeyKind::IdColumn)
        .update(QStringLiteral("Password=?"), {password}, condition, QVariantList{storedName} + values);
}

// Replaces an enciphered password by the hash form. Only the row still holding
// the value that was checked is changed; a failure leaves it as it was, and the
// logon that has already succeeded stands.
void upgradeStoredPassword(SqlSession& session, const QString& storedName, const QString& password,
                           const QString& enciphered)
{
    // Errors end here because CheckLogon's own handler would otherwise turn a logon that has
    // passed its checks into a failed one.
    try {
        updateFirstOfName(session, storedName, HashPassword(password), QStringLiteral("UserName=? AND Password=?"),
                          {enciphered});
    } catch (const std::exception&) {
    }
}

} // namespace

// Every row is read and compared here until an exact match turns up. Typing "anna" with rows
// "ANNA", "Anna", "anna" first keeps "ANNA", passes over "Anna" because an account is already
// held, then replaces it with "anna" and stops.
OperatorLookup FindOperatorAccount(SqlSession& session, const QString& userName)
{
    OperatorLookup lookup;
    SqlResult rows = FirstRow(session, QStringLiteral("Users"), RowKeyKind::IdColumn)
                         .select(QStringLiteral("UserName, AdministratorOnTYV, Password"));
    if (!rows.ok()) {
        lookup.errorText = rows.errorText();
        return lookup;
    }
    // Set once the query has succeeded, so a result with `ok` true and no account means that the
    // name is unknown, not that reading failed.
    lookup.ok = true;
    while (rows.next()) {
        const QString name = rows.text(QStringLiteral("UserName"));
        if (name.compare(userName, Qt::CaseInsensitive) != 0)
            continue;
        const bool exact = name == userName;
        if (exact || !lookup.account)
            lookup.account = OperatorAccount{name, rows.text(QStringLiteral("Password")),
                                             rows.integer(QStringLiteral("AdministratorOnTYV"))};
        if (exact)
            break;
    }
    return lookup;
}

// Each check returns at the first failure with `ok` still false, and nothing is written to the
// database until all of them have passed.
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
        const OperatorLookup found = FindOperatorAccount(session, userName);
        if (!found.ok) {
            result.message = found.errorText;
            return result;
        }
        if (!found.account) {
            result.message = QStringLiteral("Invalid User Name!");
            return result;
        }
        // `stored` serves twice: for the check and, in the upgrade, as the value the row must
        // still hold.
        const QString stored = found.account->password;
        const int administrator = found.account->administrator;

        bool enciphered = false;
        if (!passwordMatches(context, password, stored, &enciphered)) {
            result.message = QStringLiteral("Wrong Password!");
            return result;
        }
        // Tested after the password, so this message appears only to someone who gave the right
        // one. Any value other than 1 is refused, 0 and 2 alike.
        if (administrator != 1) {
            result.message = QStringLiteral("Insufficient Privilege!");
            return result;
        }
        if (enciphered)
            upgradeStoredPassword(session, found.account->userName, password, stored);
        // A database made by an earlier version gets what this one writes;
        // a database that cannot be changed is still worked with.
        UpgradeSystemSchema(context.SystemConnectionString, nullptr);
        result.ok = true;
        result.message = QStringLiteral("OK");
    } catch (const std::exception& e) {
        result.ok = false;
        result.message = QString::fromLocal8Bit(e.what());
    }
    return result;
}

// `status` starts as Failed, so the early returns for database errors only need to fill in the
// text.
PasswordStoreResult StoreOperatorPassword(const AppContext& context, const QString& userName,
                                          const QString& newPassword)
{
    PasswordStoreResult result;
    try {
        // Hashed before the session is opened, so if hashing throws, the database has not been
        // touched.
        const QString stored = HashPassword(newPassword);
        SqlSession session(context.SystemConnectionString);
        if (!session.isOpen()) {
            result.errorText = session.errorText();
            return result;
        }
        const OperatorLookup found = FindOperatorAccount(session, userName);
        if (!found.ok) {
            result.errorText = found.errorText;
            return result;
        }
        if (!found.account) {
            result.status = PasswordStoreResult::NoSuchAccount;
            return result;
        }
        // Uses the name as stored, not as typed: the lookup ignores letter case, while this
        // condition compares with "UserName=?".
        const SqlResult update = updateFirstOfName(session, found.account->userName, stored);
        if (!update.ok()) {
            result.errorText = update.errorText();
            return result;
        }
        // No affected row means that the account found above no longer matched when the update
        // ran, which is reported like an unknown name.
        result.status = update.rowsAffected() == 0 ? PasswordStoreResult::NoSuchAccount : PasswordStoreResult::Stored;
    } catch (const std::exception& e) {
        result.status = PasswordStoreResult::Failed;
        result.errorText = QString::fromLocal8Bit(e.what());
    }
    return result;
}

} // namespace tv
