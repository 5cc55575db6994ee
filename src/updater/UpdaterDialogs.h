#pragma once
// The updater's production dialog seam: standard message boxes parented to
// the active window. The updater asks nothing else.

#include "DialogSeam.h"

namespace tv {

class UpdaterDialogs final : public DialogSeam {
public:
    MsgResult message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
};

} // namespace tv
