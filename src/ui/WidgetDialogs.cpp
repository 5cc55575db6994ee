/*
 * Turns the program's own dialog requests into Qt widgets and turns their outcomes back into the
 * program's values. Small mapping functions translate icons, buttons and results for message().
 * For files, makeFileDialog() builds and fills a dialog; runFileDialog() shows it, reads the
 * choice, writes the chosen filter back into the request and deletes the dialog, so a dialog that
 * was built must go through it once.
 */
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tv {

namespace {

QMessageBox::Icon toQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// YesNo and YesNoDefaultNo show the same two buttons; message() tells them apart later by the
// default button it sets.
QMessageBox::StandardButtons toQtButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MsgResult fromQtButton(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

// The new dialog belongs to the caller until runFileDialog() deletes it. An absolute file name
// without a folder leaves the folder empty, because selectFile() then moves the dialog to that
// file's own folder.
QFileDialog* makeFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    // A dialog told no folder starts in the user's documents.
    const QString folder = request.initialFolder.isEmpty() && QFileInfo(request.fileName).isRelative()
                               ? DocumentsFolder()
                               : request.initialFolder;
    auto* dialog = new QFileDialog(QApplication::activeWindow(), request.title, folder);
    dialog->setAcceptMode(mode);
    const QStringList filters = ToQtFileFilters(request.filter);
    dialog->setNameFilters(filters);
    // The request counts filters from 1 while the list counts from 0: index 2 selects
    // filters.at(1). With three filters, 0 or 4 is ignored and Qt's own selection stays.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog->selectNameFilter(filters.at(request.filterIndex - 1));
    if (!request.fileName.isEmpty())
        dialog->selectFile(request.fileName);
    if (!request.defaultExtension.isEmpty())
        dialog->setDefaultSuffix(request.defaultExtension);
    return dialog;
}

std::optional<QString> runFileDialog(QFileDialog* dialog, FileDialogRequest& request)
{
    std::optional<QString> chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().constFirst();
        // A filter not found in the list gives -1 and leaves the request's old index; a cancelled
        // dialog does not touch it either.
        const int index = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
        if (index >= 0)
            request.filterIndex = index + 1;
    }
    delete dialog;
    return chosen;
}

} // namespace

// Qt reads the patterns from the parentheses, separated by spaces: "Text" with "*.txt;*.log"
// becomes "Text (*.txt *.log)". A description that already has a parenthesis is passed on
// unchanged. The order of the entries is kept, since filterIndex relies on it.
QStringList ToQtFileFilters(const QString& filter)
{
    QStringList result;
    for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
        QString patterns = entry.patterns;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (entry.description.contains(QLatin1Char('(')))
            result << entry.description;
        else
            result << QStringLiteral("%1 (%2)").arg(entry.description, patterns);
    }
    return result;
}

MsgResult WidgetDialogs::message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption)
{
    QMessageBox box(toQtIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), toQtButtons(buttons),
                    QApplication::activeWindow());
    if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel)
        box.setDefaultButton(QMessageBox::Yes);
    else if (buttons == MsgButtons::YesNoDefaultNo)
        box.setDefaultButton(QMessageBox::No);
    const MsgResult result = fromQtButton(box.exec());
    // Closing an OK-only box by its title bar still means OK.
    return buttons == MsgButtons::Ok ? MsgResult::Ok : result;
}

std::optional<QString> WidgetDialogs::inputText(const InputRequest& request)
{
    // ok separates a cancelled dialog from an empty text the user accepted: the first gives
    // nullopt, the second an empty string.
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), request.caption, request.prompt,
                              request.password ? QLineEdit::Password : QLineEdit::Normal, request.initialText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> WidgetDialogs::openFile(FileDialogRequest& request)
{
    QFileDialog* dialog = makeFileDialog(request, QFileDialog::AcceptOpen);
    // Only a single file that exists can be accepted; saveFile() leaves the default mode, which
    // also accepts a new name.
    dialog->setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog, request);
}

std::optional<QString> WidgetDialogs::saveFile(FileDialogRequest& request)
{
    return runFileDialog(makeFileDialog(request, QFileDialog::AcceptSave), request);
}

} // namespace tv
