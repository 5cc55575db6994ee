#pragma once
// Operator passwords as they are kept in Users.Password: a salted, slow
// PBKDF2-HMAC-SHA256 hash in one self-describing text,
// "pbkdf2-sha256$<iterations>$<Base64 salt>$<Base64 hash>".

#include <QString>

namespace tv {

// The iteration count of every newly stored password.
inline constexpr int PasswordHashIterations = 310000;
// Random salt bytes per password and derived hash bytes.
inline constexpr int PasswordSaltBytes = 16;
inline constexpr int PasswordHashBytes = 32;
// Stored texts asking for more iterations than this are refused rather than run.
inline constexpr int PasswordHashMaxIterations = 10000000;

// The stored form of `plain` (its UTF-8 bytes, as typed) with a fresh random
// salt. Raises std::runtime_error when no random salt or hash can be made.
QString HashPassword(const QString& plain, int iterations = PasswordHashIterations);

// True when `stored` is a well-formed hash text of `plain`. A malformed or
// tampered text is false; it never raises.
bool VerifyPassword(const QString& plain, const QString& stored);

// True when `stored` is in the hash form (by its scheme tag), as opposed to
// the older enciphered form, which is Base64 only.
bool IsPasswordHash(const QString& stored);

} // namespace tv
