#pragma once
// Choosing the function-key menu file for "Send FKEY Menu File" and converting
// a text menu into the terminal's .BIN block with the fkparse utility.

#include <QString>

#include <optional>

namespace tv {

// Copies `textFile` under a free name into the System folder, runs fkparse on
// the copy and waits for it. True with `binFile` = the copy's path ending in
// ".BIN" once the converter succeeded and the file exists; false with the
// reason in `errorText` otherwise.
bool ConvertFkeyText(const QString& programFolder, const QString& textFile, QString& binFile, QString& errorText);

// Asks for the menu file; a .bin file is taken as it is, any other file is
// converted first. The file to send, or nullopt when the operator cancelled or
// the conversion failed (its error box shown, `conversionErrorShown` set).
std::optional<QString> PrepareFkeyFile(const QString& programFolder, bool* conversionErrorShown = nullptr);

} // namespace tv
