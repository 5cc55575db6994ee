#pragma once
// The application data module: holds the single-instance mark and sets the
// application title.

#include "app/SingleInstance.h"

#include <QObject>

namespace tv {

class TDM : public QObject {
    Q_OBJECT
public:
    // Runs the single-instance guard; alreadyRunning() tells whether another
    // instance holds the mark (the caller then ends the process).
    TDM(const QString& programFilePath, QObject* parent = nullptr);

    bool alreadyRunning() const { return m_alreadyRunning; }
    SingleInstance& instanceMark() { return m_mark; }

    static constexpr const char* ApplicationTitle = "Tallyvane";

private:
    void DataModuleCreate();
    void LMDOneInstance1Custom(const QString& programFilePath);

    SingleInstance m_mark;
    bool m_alreadyRunning = false;
};

} // namespace tv
