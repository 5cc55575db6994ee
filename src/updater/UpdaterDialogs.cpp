/*
 * Shows a message as a modal Qt box and translates the pressed button into the seam's result,
 * while the three requests for a text or a file name are answered at once with no value.
 */
#include "UpdaterDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace tv {

MsgResult UpdaterDialogs::message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption)
{
    // With no active window this parent is null, and the box opens as a window of its own.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    // The text is copied first because replace() changes the string it is called on.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    // An Ok-only box answers Ok however it was closed, so its caller need not handle Cancel. For
    // the other sets, a result not listed above counts as Cancel.
    default: return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
    }
}

std::optional<QString> UpdaterDialogs::inputText(const InputRequest&)
{
    return std::nullopt;
}

std::optional<QString> UpdaterDialogs::openFile(const FileDialogRequest&)
{
    return std::nullopt;
}

std::optional<QString> UpdaterDialogs::saveFile(const FileDialogRequest&)
{
    return std::nullopt;
}

} // namespace tv
