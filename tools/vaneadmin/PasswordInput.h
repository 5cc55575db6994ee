#pragma once
// Reading a secret for the admin tool: from a file, from standard input, or
// typed at the terminal without echo. Never from the command line itself.

#include <QString>

#include <optional>

namespace tv::admin {

enum class PasswordSource { Prompt, File, StandardInput };

// The first line of the source, without its line end; nullopt and a reason
// when it cannot be read (or the two prompted entries differ).
std::optional<QString> ReadPassword(PasswordSource source, const QString& filePath, QString* errorText);

} // namespace tv::admin
