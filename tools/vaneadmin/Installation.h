#pragma once
// The installation vaneadmin belongs to: its program folder and the desk's
// system database, and how the tool reports errors.

#include "base/AppContext.h"

#include <QString>

namespace tv::admin {

QString programFolder();
// The desk's system database: Database/Main of the settings file here, else the default file.
QString deskConnectionString();
// The context the engine works in: this program folder and `connectionString`
// (the desk's system database when empty).
AppContext installationContext(const QString& connectionString);
void printError(const QString& text);
void printLine(const QString& text);
// A text from a terminal or the database as one field of an output line:
// control characters (tab, line ends, ESC, ...) written as \t, \n, \r or
// \u001b, the way --json writes them, so no text can end a line, forge
// another or drive the operator's terminal.
QString escapedField(const QString& text);

} // namespace tv::admin
