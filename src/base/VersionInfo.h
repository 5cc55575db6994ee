#pragma once
// The program's version text, "major.minor.release.build", the same in both programs.

#include <QString>

namespace tv {

QString FormatVersionText(int major, int minor, int release, int build);
// The version of this build.
QString VersionText();

} // namespace tv
