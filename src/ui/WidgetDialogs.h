#pragma once
// The production side of the dialog seam: real message boxes, input dialogs
// and file dialogs, parented to the active window and styled by its skin.

#include "base/DialogSeam.h"

namespace tv {

class WidgetDialogs final : public DialogSeam {
public:
    MsgResult message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    std::optional<QString> openFile(FileDialogRequest& request) override;
    std::optional<QString> saveFile(FileDialogRequest& request) override;
};

// "Desc (*.a)|*.a|..." as a Qt file dialog filter list.
QStringList ToQtFileFilters(const QString& filter);

} // namespace tv
