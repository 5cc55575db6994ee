#pragma once
// Paths derived from the running program's file: its folder (with a trailing
// separator, the base of every program-relative path), the Data and System
// folders, and the settings file named like the program with ".ini".

#include <QString>

namespace tv {

QString ProgramFolderOf(const QString& programFilePath);
QString SettingsFilePathOf(const QString& programFilePath);
QString DataFolderOf(const QString& programFolder);
QString SystemFolderOf(const QString& programFolder);
QString SkinFolderOf(const QString& programFolder);
// The file name without folder and extension, every letter after the first in
// lower case: the application title before one is set ("VANEDESK" -> "Vanedesk").
QString DefaultApplicationTitle(const QString& programFilePath);

} // namespace tv
