#pragma once
// A throwaway program folder (Data/, Skin/, System/) whose paths are made the
// application-wide values for the life of the object.

#include "base/AppValues.h"

#include <QTemporaryDir>

namespace tv::test {

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString folder() const; // with a trailing separator
    QString filePath(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    AppValues m_saved;
};

} // namespace tv::test
