#include "app/TDM.h"

#include "base/DialogSeam.h"
#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tv {

TDM::TDM(const QString& programFilePath, QObject* parent)
    : QObject(parent), m_mark(SingleInstance::MarkNameOf(programFilePath))
{
    if (!m_mark.acquire()) {
        m_alreadyRunning = true;
        LMDOneInstance1Custom(programFilePath);
        return;
    }
    DataModuleCreate();
}

void TDM::DataModuleCreate()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

void TDM::LMDOneInstance1Custom(const QString& programFilePath)
{
    // The title is still the default one: it is set only when this module is created.
    ShowInformation(DefaultApplicationTitle(programFilePath) + QStringLiteral(" already started!"));
    m_mark.activateRunningInstance();
}

} // namespace tv
