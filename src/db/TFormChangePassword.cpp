/*
 * Lets one operator replace a password in a modal dialog. Enter walks from field to field and in
 * the last one runs the same handler as the OK button. That handler disables the controls, leaves
 * the work to changePassword and enables them again. The old password has to pass CheckLogon
 * before StoreOperatorPassword is called, and the dialog is accepted only after a successful
 * store. m_busy spans the whole change, so events processed meanwhile cannot start a second one.
 */
#include "db/TFormChangePassword.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/WaitProcessingMessages.h"
#include "db/OperatorLogon.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace tv {

namespace {

QLineEdit* passwordField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QLabel* label(const QString& text, const QString& name, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// The context is kept by reference and must outlive the dialog, while the operator name is copied.
// The widgets are owned by the dialog through their parent and are deleted with it.
TFormChangePassword::TFormChangePassword(const AppContext& context, const QString& operatorName, QWidget* parent)
    : QDialog(parent), m_context(context), m_operatorName(operatorName)
{
    setObjectName(QStringLiteral("FormChangePassword"));
    setWindowTitle(QStringLiteral("Change Password"));
    // CustomizeWindowHint drops the default title bar buttons; only the title itself is asked for
    // again.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    bsSkinPasswordEditOld = passwordField(QStringLiteral("bsSkinPasswordEditOld"), this);
    bsSkinPasswordEditNew = passwordField(QStringLiteral("bsSkinPasswordEditNew"), this);
    bsSkinPasswordEditNew2 = passwordField(QStringLiteral("bsSkinPasswordEditNew2"), this);
    bsSkinStdLabelOld =
        label(QStringLiteral("Old Password"), QStringLiteral("bsSkinStdLabelOld"), bsSkinPasswordEditOld, this);
    bsSkinStdLabelNew =
        label(QStringLiteral("New Password"), QStringLiteral("bsSkinStdLabelNew"), bsSkinPasswordEditNew, this);
    bsSkinStdLabelNew2 =
        label(QStringLiteral("Re-Type Password"), QStringLiteral("bsSkinStdLabelNew2"), bsSkinPasswordEditNew2, this);

    // Enter in the fields moves along the chain of fields; no button is the
    // default, so Enter never presses one behind the chain's back.
    bsSkinButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    bsSkinButtonOK->setObjectName(QStringLiteral("bsSkinButtonOK"));
    // A push button inside a QDialog is auto-default unless told otherwise, so both buttons have
    // to switch it off.
    bsSkinButtonOK->setAutoDefault(false);
    bsSkinButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bsSkinButtonCancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    bsSkinButtonCancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(bsSkinStdLabelOld, bsSkinPasswordEditOld);
    form->addRow(bsSkinStdLabelNew, bsSkinPasswordEditNew);
    form->addRow(bsSkinStdLabelNew2, bsSkinPasswordEditNew2);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinButtonOK);
    buttons->addWidget(bsSkinButtonCancel);
    layout->addLayout(buttons);
    // The dialog keeps to the size its layout asks for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(bsSkinPasswordEditOld, &QLineEdit::returnPressed, this, &TFormChangePassword::bsSkinPasswordEditOldReturn);
    connect(bsSkinPasswordEditNew, &QLineEdit::returnPressed, this, &TFormChangePassword::bsSkinPasswordEditNewReturn);
    connect(bsSkinPasswordEditNew2, &QLineEdit::returnPressed, this,
            &TFormChangePassword::bsSkinPasswordEditNew2Return);
    connect(bsSkinButtonOK, &QPushButton::clicked, this, &TFormChangePassword::bsSkinButtonOKClick);
    connect(bsSkinButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormChangePassword::bsSkinPasswordEditOldReturn()
{
    // Selecting the whole text lets the next keystroke replace an earlier attempt, which the
    // hidden characters would make hard to edit.
    bsSkinPasswordEditNew->setFocus();
    bsSkinPasswordEditNew->selectAll();
}

void TFormChangePassword::bsSkinPasswordEditNewReturn()
{
    bsSkinPasswordEditNew2->setFocus();
    bsSkinPasswordEditNew2->selectAll();
}

void TFormChangePassword::bsSkinPasswordEditNew2Return()
{
    // Tested here as well as in the OK handler, so that Enter during a running change neither
    // moves the focus nor waits.
    if (m_busy)
        return;
    bsSkinButtonOK->setFocus();
    WaitProcessingMessages(50);
    bsSkinButtonOKClick();
}

void TFormChangePassword::setControlsEnabled(bool enabled)
{
    // The element type is spelled out because a plain braced list of label, edit and button
    // pointers has no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{bsSkinStdLabelOld, bsSkinPasswordEditOld, bsSkinStdLabelNew,
                                                      bsSkinPasswordEditNew, bsSkinStdLabelNew2, bsSkinPasswordEditNew2,
                                                      bsSkinButtonOK, bsSkinButtonCancel})
        w->setEnabled(enabled);
}

void TFormChangePassword::bsSkinButtonOKClick()
{
    if (m_busy)
        return;
    // The flag is set before the controls change and cleared after they are back, so it covers the
    // message boxes that changePassword shows as well. On success the dialog has already been
    // accepted when the controls are enabled again.
    m_busy = true;
    setControlsEnabled(false);
    changePassword();
    setControlsEnabled(true);
    m_busy = false;
}

void TFormChangePassword::changePassword()
{
    // The two entries are compared exactly as typed, before any database work: "abc" and "abc " do
    // not match. On a mismatch the dialog stays open with its fields untouched.
    if (bsSkinPasswordEditNew->text() != bsSkinPasswordEditNew2->text()) {
        ShowError(QStringLiteral("Password did not match!"));
        return;
    }
    // The account is the name the logon checked: the name as typed, trimmed.
    const QString account = m_operatorName.trimmed();
    // The check and the store below use the same trimmed name, so the account whose old password
    // was proved is the one that gets the new password.
    const LogonResult check = CheckLogon(m_context, account, bsSkinPasswordEditOld->text());
    if (!check.ok) {
        ShowError(QStringLiteral("Error: ") + check.message);
        return;
    }
    const PasswordStoreResult stored = StoreOperatorPassword(m_context, account, bsSkinPasswordEditNew->text());
    // Only Stored closes the dialog; the other results leave it open for another try. A missing
    // account is reported as unexpected because CheckLogon has just accepted that name.
    switch (stored.status) {
    case PasswordStoreResult::NoSuchAccount:
        ShowError(QStringLiteral("Unexpected Error: Could not Change Password!"));
        return;
    case PasswordStoreResult::Failed: ShowError(QStringLiteral("Error: ") + stored.errorText); return;
    case PasswordStoreResult::Stored:
        ShowInformation(QStringLiteral("Password Changed."));
        accept();
        return;
    }
}

bool ShowChangePasswordDialog(const AppContext& context, const QString& operatorName)
{
    // An exception while the form is built or run ends as false, the same answer as Cancel, so the
    // caller cannot tell the two apart.
    try {
        TFormChangePassword form(context, operatorName);
        return form.exec() == QDialog::Accepted;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tv
