/*
 * Routes every question to the operator through one replaceable object: the shorthands and file
 * helpers call Dialogs(), which picks the installed seam or a silent one that answers at once. The
 * data file helpers also share a remembered folder, read before a dialog opens and updated after a
 * file is chosen. These globals have no locking.
 */
#include "base/DialogSeam.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace tv {
namespace {

class SilentDialogs final : public DialogSeam {
public:
    MsgResult message(MsgIcon, MsgButtons buttons, const QString&, const QString&) override
    {
        switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoDefaultNo: return MsgResult::No;
        case MsgButtons::OkCancel:
        case MsgButtons::YesNoCancel: return MsgResult::Cancel;
        }
        // Reached only by a value outside the enumeration; the switch has no default, so compilers
        // can warn about a newly added button set.
        return MsgResult::Cancel;
    }
    std::optional<QString> inputText(const InputRequest&) override { return std::nullopt; }
    std::optional<QString> openFile(FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogRequest&) override { return std::nullopt; }
};

SilentDialogs g_silent;
DialogSeam* g_current = nullptr;
QString g_lastDataFolder; // of the data file chosen last

std::optional<QString> dataFile(FileDialogRequest& request, bool save)
{
    // A folder named by the caller wins over the remembered one. The request is changed in place,
    // so the caller sees the folder filled in here.
    if (request.initialFolder.isEmpty())
        request.initialFolder = LastDataFolder();
    std::optional<QString> chosen = save ? Dialogs().saveFile(request) : Dialogs().openFile(request);
    // Cancelling leaves the remembered folder as it was.
    if (chosen && !chosen->isEmpty())
        g_lastDataFolder = QFileInfo(*chosen).absolutePath();
    return chosen;
}

} // namespace

DialogSeam& Dialogs()
{
    return g_current ? *g_current : g_silent;
}

void SetDialogs(DialogSeam* seam)
{
    // The pointer is kept, not the object, so the seam must outlive its use or be replaced with
    // nullptr first.
    g_current = seam;
}

MsgResult ShowMessage(MsgIcon icon, MsgButtons buttons, const QString& text)
{
    return Dialogs().message(icon, buttons, text);
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString LastDataFolder()
{
    // The folder is checked again on each call, since it may have been deleted or unmounted since
    // the last choice.
    return !g_lastDataFolder.isEmpty() && QFileInfo(g_lastDataFolder).isDir() ? g_lastDataFolder : DocumentsFolder();
}

std::optional<QString> OpenDataFile(FileDialogRequest& request)
{
    return dataFile(request, false);
}

std::optional<QString> SaveDataFile(FileDialogRequest& request)
{
    return dataFile(request, true);
}

void ShowError(const QString& text)
{
    ShowMessage(MsgIcon::Error, MsgButtons::Ok, text);
}
void ShowWarning(const QString& text)
{
    ShowMessage(MsgIcon::Warning, MsgButtons::Ok, text);
}
void ShowInformation(const QString& text)
{
    ShowMessage(MsgIcon::Information, MsgButtons::Ok, text);
}

QList<FileFilterEntry> ParseFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FileFilterEntry> entries;
    // Steps by pairs and drops a last part without a partner: "Text|*.txt|All" gives one entry,
    // and an empty filter gives none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

} // namespace tv
