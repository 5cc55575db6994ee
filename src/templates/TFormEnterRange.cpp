/*
 * Asks for a first and a last user ID and whether the previous selection is to be cleared.
 * AskUserIDRange runs the dialog modally and hands back a range only after it was accepted. The OK
 * handler parses both fields, checks their order and stores the result in m_range before it closes
 * the dialog, so range() holds the zero defaults until then. An event filter on the two fields
 * makes Enter walk through them towards the OK button.
 */
#include "templates/TFormEnterRange.h"

#include "base/DialogSeam.h"
#include "templates/IntegerInput.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TFormEnterRange::TFormEnterRange(int from, int to, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEnterRange"));
    setWindowTitle(QStringLiteral("Enter User ID Range"));
    auto* layout = new QVBoxLayout(this);

    auto* box = new QGroupBox(QStringLiteral("Range"), this);
    box->setObjectName(QStringLiteral("bsSkinGroupBoxRange"));
    auto* form = new QFormLayout(box);
    bsSkinEditFromID = new QLineEdit(QString::number(from), box);
    bsSkinEditFromID->setObjectName(QStringLiteral("bsSkinEditFromID"));
    bsSkinEditToID = new QLineEdit(QString::number(to), box);
    bsSkinEditToID->setObjectName(QStringLiteral("bsSkinEditToID"));
    auto* fromLabel = new QLabel(QStringLiteral("&From ID"), box);
    fromLabel->setBuddy(bsSkinEditFromID);
    auto* toLabel = new QLabel(QStringLiteral("&To ID"), box);
    toLabel->setBuddy(bsSkinEditToID);
    form->addRow(fromLabel, bsSkinEditFromID);
    form->addRow(toLabel, bsSkinEditToID);
    bsSkinCheckRadioBoxClearPrevious = new QCheckBox(QStringLiteral("Clear Previous Selection"), box);
    bsSkinCheckRadioBoxClearPrevious->setObjectName(QStringLiteral("bsSkinCheckRadioBoxClearPrevious"));
    form->addRow(bsSkinCheckRadioBoxClearPrevious);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bsSkinButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    bsSkinButtonOK->setObjectName(QStringLiteral("bsSkinButtonOK"));
    bsSkinButtonOK->setDefault(true);
    bsSkinButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bsSkinButtonCancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    buttons->addWidget(bsSkinButtonOK);
    buttons->addWidget(bsSkinButtonCancel);
    layout->addLayout(buttons);

    connect(bsSkinButtonOK, &QPushButton::clicked, this, &TFormEnterRange::bsSkinButtonOKClick);
    connect(bsSkinButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both fields pass their key presses to eventFilter first; without this, Enter in a field
    // would reach the dialog and press the default OK button.
    bsSkinEditFromID->installEventFilter(this);
    bsSkinEditToID->installEventFilter(this);
}

void TFormEnterRange::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    bsSkinEditFromID->setFocus();
}

// Enter in From moves to To, and Enter in To moves to OK, so one more Enter submits. Returning
// true ends the event there; other keys and events go on to QDialog.
bool TFormEnterRange::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main Enter key, Key_Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == bsSkinEditFromID) {
                bsSkinEditToID->setFocus();
                return true;
            }
            if (watched == bsSkinEditToID) {
                bsSkinButtonOK->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEnterRange::bsSkinButtonOKClick()
{
    UserIdRange range;
    QString error;
    // The || stops at the first field that cannot be read, so when both are bad the message is
    // about From.
    if (!ReadIntegerInput(bsSkinEditFromID->text(), range.from, &error)
        || !ReadIntegerInput(bsSkinEditToID->text(), range.to, &error)) {
        ShowError(error);
        return;
    }
    // Equal ends are accepted: 5 to 5 is a range of one ID, while 10 to 5 is refused and the
    // dialog stays open.
    if (range.to < range.from) {
        ShowError(QStringLiteral("Invalid Range Values!"));
        return;
    }
    range.clearPrevious = bsSkinCheckRadioBoxClearPrevious->isChecked();
    // Assigned after both checks, so a refused entry leaves m_range as it was.
    m_range = range;
    accept();
}

std::optional<UserIdRange> AskUserIDRange(int from, int to, QWidget* parent)
{
    TFormEnterRange dialog(from, to, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.range();
}

} // namespace tv
