#pragma once
// Checking an operator's name and password against the Users table of the
// system database, and storing a new password.

#include <QString>

#include <optional>

namespace tv {

struct AppContext;
class SqlSession;

// An operator account as Users keeps it.
struct OperatorAccount {
    QString userName; // as stored
    QString password; // the stored form
    int administrator = 0;
};

struct OperatorLookup {
    bool ok = false; // false: the Users table could not be read (errorText)
    QString errorText;
    std::optional<OperatorAccount> account; // nullopt: no such operator
};

// The account a typed operator name names. Names are matched without regard
// to letter case (Unicode case folding, the same on every engine): of several
// rows, the first whose name is exactly the one typed, else the first whose
// name differs only in letter case.
OperatorLookup FindOperatorAccount(SqlSession& session, const QString& userName);

struct LogonResult {
    bool ok = false;
    QString message; // "OK" on success, otherwise the reason
};

// The one place where credentials are verified, on the context's system
// database, for the account FindOperatorAccount finds. The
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

// Stores `newPassword` in the hash form for the operator `userName` names
// (FindOperatorAccount), on the context's system database. Never raises.
PasswordStoreResult StoreOperatorPassword(const AppContext& context, const QString& userName,
                                          const QString& newPassword);

} // namespace tv
