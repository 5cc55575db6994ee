#pragma once
// The updater's command line: AUTOCLOSE AUTORUN version "title" "program" "skin".

#include <QString>
#include <QStringList>

namespace tv {

struct UpdaterCommandLine {
    bool sixArguments = false;
    QString CurrentVersion;
    QString ProgramTitle;
    QString ProgramPath;
    QString SkinFilePath;
    bool AutoRun = false;
    bool AutoClose = false;
};

// arguments: without the program name. AutoRun and AutoClose are set only for
// exactly six arguments naming an existing main program; the words are found
// at any position, without regard to case.
UpdaterCommandLine ParseUpdaterCommandLine(const QStringList& arguments);

} // namespace tv
