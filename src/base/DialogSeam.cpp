#include "base/DialogSeam.h"

#include <QStringList>

namespace tv {
namespace {

class SilentDialogs final : public DialogSeam {
public:
    MsgResult message(MsgIcon, MsgButtons buttons, const QString&, const QString&) override
    {
        switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::YesNo: return MsgResult::No;
        case MsgButtons::OkCancel:
        case MsgButtons::YesNoCancel: return MsgResult::Cancel;
        }
        return MsgResult::Cancel;
    }
    std::optional<QString> inputText(const InputRequest&) override { return std::nullopt; }
    std::optional<QString> openFile(FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogRequest&) override { return std::nullopt; }
};

SilentDialogs g_silent;
DialogSeam* g_current = nullptr;

} // namespace

DialogSeam& Dialogs()
{
    return g_current ? *g_current : g_silent;
}

void SetDialogs(DialogSeam* seam)
{
    g_current = seam;
}

MsgResult ShowMessage(MsgIcon icon, MsgButtons buttons, const QString& text)
{
    return Dialogs().message(icon, buttons, text);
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

} // namespace tv
