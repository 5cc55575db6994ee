#pragma once
// The test side of the dialog seam: answers every question from a script and
// records what was asked. Installs itself while it lives.

#include "base/DialogSeam.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tv::test {

struct AskedDialog {
    enum Kind { Message, Input, OpenFile, SaveFile } kind = Message;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
    QString text;        // message text, input prompt or file dialog title
    QString detail;      // caption, initial input text or file filter
    bool hidden = false; // an input whose text is not shown (a password)
    QString folder;      // the folder a file dialog starts in
};

class ScriptedDialogs final : public DialogSeam {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers are taken in order; when a queue runs dry the question is
    // recorded as unanswered and answered Cancel (or OK for an OK-only box).
    QList<MsgResult> messageAnswers;
    QList<std::optional<QString>> inputAnswers;
    QList<std::optional<QString>> fileAnswers;
    // The filter entry (1-based) the operator leaves selected, per file dialog;
    // when it runs dry the request's own entry stays.
    QList<int> fileFilterAnswers;

    // Runs while a message box is up, as the operator's box would let events
    // run and take the focus (for tests of what a modal box does to the caller).
    std::function<void()> whileShowingMessage;

    QList<AskedDialog> asked;
    int unanswered = 0;

    // Texts of the message boxes shown, in order.
    QStringList messageTexts() const;

    MsgResult message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption) override;
    std::optional<QString> inputText(const InputRequest& request) override;
    std::optional<QString> openFile(FileDialogRequest& request) override;
    std::optional<QString> saveFile(FileDialogRequest& request) override;
};

} // namespace tv::test
