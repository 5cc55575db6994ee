/*
 * Shows a Markdown file in a help window that is reused while it stays open under the same parent.
 * The file is read before any window is touched, so a failure leaves an open window with its old
 * text.
 */
#include "ui/ManualWindow.h"

#include "base/DialogSeam.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tv {

namespace {
constexpr qint64 manualSizeLimit = 4 * 1024 * 1024;
const QString windowName = QStringLiteral("FormManual");
} // namespace

bool ShowManual(QWidget* parent, const QString& manualPath)
{
    QFile file(manualPath);
    const QFileInfo info(manualPath);
    if (!info.isFile() || info.size() > manualSizeLimit || !file.open(QIODevice::ReadOnly)) {
        ShowError(
            QStringLiteral("The operator's manual cannot be opened: %1").arg(QDir::toNativeSeparators(manualPath)));
        return false;
    }
    // The read is bounded as well, in case the file has grown since its size was checked.
    const QString text = QString::fromUtf8(file.read(manualSizeLimit));

    // Without a parent there is nothing to search, so each such call makes a new window.
    auto* window = parent ? parent->findChild<QDialog*>(windowName, Qt::FindDirectChildrenOnly) : nullptr;
    QTextBrowser* browser = nullptr;
    if (window) {
        browser = window->findChild<QTextBrowser*>();
    } else {
        window = new QDialog(parent, Qt::Window);
        window->setObjectName(windowName);
        window->setWindowTitle(QStringLiteral("Help"));
        // A closed window is deleted, so the next call builds a fresh one instead of finding a
        // hidden one.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("ManualText"));
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        window->resize(760, 640);
    }
    // Relative links and images are looked up in the manual's own folder; set on each call because
    // the path may differ.
    browser->setSearchPaths({info.absolutePath()});
    browser->setMarkdown(text);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace tv
