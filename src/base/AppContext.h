#pragma once
// The program's state: the values computed once at start-up and the system
// database in use. One object is made at start-up and handed to the pages and
// engine objects that need it; nothing else holds program state.

#include <QString>

namespace tv {

struct AppContext {
    QString ProgramFilePath;
    QString ProgramFolder; // with a trailing separator
    QString DataFolder;    // ProgramFolder + "Data/"
    QString SettingsFilePath;
    QString StoredTextKey;
    QString DefaultHostPrefix;
    QString SkinFilePath;       // every window but the record editor
    QString DefaultNamesSource; // connection string of the names preset in DataFolder

    // The system database in use (every query runs on it unless another
    // connection string is named) and its default.
    QString SystemConnectionString;
    QString DefaultConnectionString;
};

} // namespace tv
