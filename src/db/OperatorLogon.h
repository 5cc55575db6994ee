#pragma once
// Checking an operator's name and password against the Users table of the
// system database, and storing a new password.

#include <QString>

namespace tv {

struct AppContext;

struct LogonResult {
    bool ok = false;
    QString message; // "OK" on success, otherwise the reason
};

// The one place where credentials are verified, on the context's system database. The
// checks and their messages, in order: "User Name not provided!" (empty name;
// the database is not touched), "Invalid User Name!", "Wrong Password!",
// "Insufficient Privilege!"; any database failure gives its text. A password
// still kept in the older enciphered form is replaced by the hash form after
// a successful check. Never raises.
LogonResult CheckLogon(const AppContext& context, const QString& userName, const QString& password);

struct PasswordStoreResult {
    enum Status { Stored, NoSuchAccount, Failed };
    Status status = Failed;
    QString errorText; // for Failed
};

// Stores `newPassword` in the hash form for every Users row named `userName`,
// on the context's system database. Never raises.
PasswordStoreResult StoreOperatorPassword(const AppContext& context, const QString& userName,
                                          const QString& newPassword);

} // namespace tv
