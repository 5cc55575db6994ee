#pragma once
// A database failure raised to the caller by the few helpers that raise.

#include <QString>

#include <stdexcept>

namespace tv {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace tv
