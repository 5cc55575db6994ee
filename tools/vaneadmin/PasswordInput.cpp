/*
 * Reads a password as the first line of a file, of standard input or of two hidden prompts that
 * must agree. The sources share firstLine, which removes the line end. An empty line is a valid
 * result, an empty string; a source that fails gives nullopt and a reason in errorText, which must
 * not be null.
 */
#include "PasswordInput.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace tv::admin {

namespace {

QString firstLine(const QByteArray& bytes)
{
    QByteArray line = bytes;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    // Text with CR LF line ends would otherwise leave a CR in the password. Spaces stay, as they
    // may belong to it.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

std::optional<QString> promptHidden(const char* prompt)
{
    // On stderr the prompt stays out of redirected output.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    const bool isTerminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only echo goes off; line editing still works. TCSAFLUSH also drops what was typed
        // before.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    // Restored before the result is tested, so end of input does not leave echo off. The line feed
    // replaces the Enter that was not echoed.
    if (isTerminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got)
        return std::nullopt;
    return firstLine(QByteArray::fromStdString(line));
}

} // namespace

std::optional<QString> ReadPassword(PasswordSource source, const QString& filePath, QString* errorText)
{
    switch (source) {
    case PasswordSource::File: {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            *errorText = QStringLiteral("Cannot read the password file %1: %2").arg(filePath, file.errorString());
            return std::nullopt;
        }
        return firstLine(file.readAll());
    }
    case PasswordSource::StandardInput: {
        std::string line;
        if (!std::getline(std::cin, line)) {
            *errorText = QStringLiteral("No password on standard input.");
            return std::nullopt;
        }
        return firstLine(QByteArray::fromStdString(line));
    }
    case PasswordSource::Prompt: {
        const std::optional<QString> first = promptHidden("Password for the first operator: ");
        if (!first) {
            *errorText = QStringLiteral("No password given.");
            return std::nullopt;
        }
        const std::optional<QString> again = promptHidden("Type it again: ");
        // End of input at the second prompt counts as a difference.
        if (!again || *again != *first) {
            *errorText = QStringLiteral("The two passwords differ.");
            return std::nullopt;
        }
        return first;
    }
    }
    return std::nullopt;
}

} // namespace tv::admin
