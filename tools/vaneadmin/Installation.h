#pragma once
// The installation vaneadmin belongs to: its program folder, settings file
// and system database (base/InstallationPaths), the options that name another
// system database, and how the tool reports errors.

#include "base/AppContext.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <optional>

class QCommandLineParser;

namespace tv::admin {

QString programFolder();
// The context the engine works in: this installation and `connectionString`
// (the desk's system database when empty: Database/Main of its settings file,
// else the default database).
AppContext installationContext(const QString& connectionString);

// --connection STRING and --connection-file FILE. A connection string with a
// password belongs in a file (or in $TV_CONNECTION), not on the command line,
// where every user of the machine can read it.
QList<QCommandLineOption> connectionOptions();
// Parses a command's arguments (without the program's name) with the
// connection options added; false after printing the parser's complaint.
bool parseCommandLine(QCommandLineParser& parser, const QStringList& arguments);
// The connection string the command names: --connection, else the first line
// of --connection-file, else $TV_CONNECTION; empty when none is named.
// nullopt after printing why the file cannot be read.
std::optional<QString> namedConnectionString(const QCommandLineParser& parser);
// installationContext() of the connection string the command names; nullopt
// after printing why it cannot be read.
std::optional<AppContext> installationContext(const QCommandLineParser& parser);

void printError(const QString& text);
void printLine(const QString& text);
// A text from a terminal or the database as one field of an output line:
// control characters (tab, line ends, ESC, ...) written as \t, \n, \r or
// \u001b, the way --json writes them, so no text can end a line, forge
// another or drive the operator's terminal.
QString escapedField(const QString& text);

} // namespace tv::admin
