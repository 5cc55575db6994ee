/*
 * Stands in for the operator: each request is first logged in asked, then answered from the front
 * of its queue. Open and save dialogs share their queues, so with fileAnswers "a" and "b", an open
 * followed by a save gets "a", then "b".
 */
#include "ScriptedDialogs.h"

#include <QStringList>

namespace tv::test {

ScriptedDialogs::ScriptedDialogs()
{
    SetDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    SetDialogs(nullptr);
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const AskedDialog& a : asked)
        if (a.kind == AskedDialog::Message)
            texts << a.text;
    return texts;
}

MsgResult ScriptedDialogs::message(MsgIcon icon, MsgButtons buttons, const QString& text, const QString& caption)
{
    asked.append({AskedDialog::Message, icon, buttons, text, caption, false, QString()});
    // Runs after the box is recorded and before its answer is taken, so the callback can inspect
    // asked or still queue the answer.
    if (whileShowingMessage)
        whileShowingMessage();
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    // An OK-only box leaves no choice, so it does not count as unanswered.
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    ++unanswered;
    return MsgResult::Cancel;
}

std::optional<QString> ScriptedDialogs::inputText(const InputRequest& request)
{
    asked.append({AskedDialog::Input, MsgIcon::Information, MsgButtons::OkCancel, request.prompt, request.initialText,
                  request.password, QString()});
    // A queued nullopt is a scripted cancel and leaves unanswered alone; only an empty queue
    // raises it.
    if (!inputAnswers.isEmpty())
        return inputAnswers.takeFirst();
    ++unanswered;
    return std::nullopt;
}

std::optional<QString> ScriptedDialogs::openFile(FileDialogRequest& request)
{
    asked.append({AskedDialog::OpenFile, MsgIcon::Information, MsgButtons::OkCancel, request.title, request.filter,
                  false, request.initialFolder});
    if (!fileFilterAnswers.isEmpty())
        request.filterIndex = fileFilterAnswers.takeFirst();
    if (!fileAnswers.isEmpty())
        return fileAnswers.takeFirst();
    ++unanswered;
    return std::nullopt;
}

std::optional<QString> ScriptedDialogs::saveFile(FileDialogRequest& request)
{
    asked.append({AskedDialog::SaveFile, MsgIcon::Information, MsgButtons::OkCancel, request.title, request.filter,
                  false, request.initialFolder});
    // Taken even if the file answer that follows is a cancel, so both queues must be lined up per
    // dialog.
    if (!fileFilterAnswers.isEmpty())
        request.filterIndex = fileFilterAnswers.takeFirst();
    if (!fileAnswers.isEmpty())
        return fileAnswers.takeFirst();
    ++unanswered;
    return std::nullopt;
}

} // namespace tv::test
