#pragma once
// Where the skin of a program comes from: a style sheet file in the program's
// Skin folder, named by Skin/SkinFile in the settings file.

#include <QString>

namespace tv {

class ProfileFile;

inline constexpr const char* DefaultSkinFileName = "Longhorn.skn";

// Reads Skin/SkinFile (default "Longhorn.skn"), makes the path in the program's
// Skin folder and writes the file-name part back, which creates the settings
// file when it does not exist yet. Returns the skin file path.
QString InitSkinFile(ProfileFile& settings, const QString& programFolder);

// The style sheet of a skin file; empty when the file is missing, unreadable
// or not a text style sheet.
QString ReadSkinStyleSheet(const QString& skinFilePath);

} // namespace tv
