#pragma once
// The one place through which the program asks the operator anything: message
// boxes, input dialogs and file dialogs. Production shows real dialogs; tests
// install a scripted answerer and read what was asked.

#include <QList>
#include <QString>

#include <optional>

namespace tv {

enum class MsgIcon { Error, Warning, Information, Confirmation };
// YesNoDefaultNo: a question whose Yes destroys something; Enter answers No.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class MsgResult { Ok, Cancel, Yes, No };

struct FileDialogRequest {
    QString title;
    QString filter;      // "Description (*.ext)|*.ext|..." pairs, as the program writes them
    int filterIndex = 1; // 1-based entry selected at first; on return the entry the operator chose
    QString initialFolder;
    QString fileName; // proposed name
    QString defaultExtension;
};

struct InputRequest {
    QString caption;
    QString prompt;
    QString initialText;
    bool password = false;
};

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    virtual MsgResult message(MsgIcon icon, MsgButtons buttons, const QString& text,
                              const QString& caption = QString()) = 0;
    // nullopt when the operator cancelled.
    virtual std::optional<QString> inputText(const InputRequest& request) = 0;
    // Both write the filter entry the operator left selected back into the request.
    virtual std::optional<QString> openFile(FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(FileDialogRequest& request) = 0;
};

// The dialog seam in use. Until one is installed a seam that answers every
// question with its safest answer (Cancel/No/OK) is used, so code running
// without a user interface never blocks.
DialogSeam& Dialogs();
// Installs a seam (not owned); nullptr brings back the silent default.
void SetDialogs(DialogSeam* seam);

// Shorthands for the common cases.
MsgResult ShowMessage(MsgIcon icon, MsgButtons buttons, const QString& text);
void ShowError(const QString& text);
void ShowWarning(const QString& text);
void ShowInformation(const QString& text);

// File dialogs for the operator's own files (exports and imports): they start
// in the folder a file was last chosen in by either, at first in the user's
// documents, and remember the folder of the file chosen.
std::optional<QString> OpenDataFile(FileDialogRequest& request);
std::optional<QString> SaveDataFile(FileDialogRequest& request);
QString LastDataFolder();
// The user's documents folder (the home folder when there is none).
QString DocumentsFolder();

struct FileFilterEntry {
    QString description;
    QString patterns; // "*.skn" or "*.txt;*.bin"
};
// Splits a "Description|pattern|Description|pattern" filter into its entries.
QList<FileFilterEntry> ParseFileFilter(const QString& filter);

} // namespace tv
