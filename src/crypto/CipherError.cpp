/*
 * Carries a QString message through std::runtime_error as UTF-8 and back.
 */
#include "crypto/StoredTextCipher.h"

namespace tv {

CipherError::CipherError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString CipherError::message() const
{
    return QString::fromStdString(what());
}

} // namespace tv
