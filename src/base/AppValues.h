#pragma once
// Application-wide values, set up once per process before the first window is
// created and shared by every part of the program.

#include <QString>

namespace tv {

struct AppValues {
    QString ProgramFilePath;
    QString ProgramFolder; // with a trailing separator
    QString DataFolder;    // ProgramFolder + "Data/"
    QString SettingsFilePath;
    QString StoredTextKey;
    QString DefaultHostPrefix;
    QString SkinFilePath;       // every window but the record editor
    QString EditorSkinFilePath; // the record editor keeps the start-up skin
    QString DefaultNamesSource; // connection string of the names preset in DataFolder
};

AppValues& App();

} // namespace tv
