/*
 * Asks for an operator's name and password in a modal dialog and lets CheckLogon decide. OK shows
 * a waiting text, disables the controls and runs the check; success accepts the dialog, failure
 * keeps it open with the reason. m_checking stops a second press, delivered while events are
 * processed, from starting another check. ShowLogonDialog fills in the name, runs the form and
 * turns an exception into false.
 */
#include "db/TFormLogon.h"

#include "base/AppContext.h"
#include "db/OperatorLogon.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace tv {

// The context is held by reference and must outlive the dialog.
TFormLogon::TFormLogon(const AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FormLogon"));
    setWindowTitle(QStringLiteral("Logon"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    bsSkinStdLabelUserName = new QLabel(QStringLiteral("Logon Name"), this);
    bsSkinStdLabelUserName->setObjectName(QStringLiteral("bsSkinStdLabelUserName"));
    bsSkinEditUserName = new QLineEdit(this);
    bsSkinEditUserName->setObjectName(QStringLiteral("bsSkinEditUserName"));
    bsSkinStdLabelUserName->setBuddy(bsSkinEditUserName);
    bsSkinStdLabelPassword = new QLabel(QStringLiteral("Password"), this);
    bsSkinStdLabelPassword->setObjectName(QStringLiteral("bsSkinStdLabelPassword"));
    bsSkinPasswordEdit1 = new QLineEdit(this);
    bsSkinPasswordEdit1->setObjectName(QStringLiteral("bsSkinPasswordEdit1"));
    bsSkinPasswordEdit1->setEchoMode(QLineEdit::Password);
    bsSkinStdLabelPassword->setBuddy(bsSkinPasswordEdit1);
    bsSkinLabelStatus = new QLabel(this);
    bsSkinLabelStatus->setObjectName(QStringLiteral("bsSkinLabelStatus"));

    bsSkinButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    bsSkinButtonOK->setObjectName(QStringLiteral("bsSkinButtonOK"));
    // As the default button, OK is pressed by Enter in either field, so no separate handling of
    // the key is needed.
    bsSkinButtonOK->setDefault(true);
    bsSkinButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bsSkinButtonCancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    bsSkinButtonCancel->setAutoDefault(false);

    layout->addWidget(bsSkinStdLabelUserName);
    layout->addWidget(bsSkinEditUserName);
    layout->addWidget(bsSkinStdLabelPassword);
    layout->addWidget(bsSkinPasswordEdit1);
    layout->addWidget(bsSkinLabelStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinButtonOK);
    buttons->addWidget(bsSkinButtonCancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(280);

    connect(bsSkinButtonOK, &QPushButton::clicked, this, &TFormLogon::bsSkinButtonOKClick);
    connect(bsSkinButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    bsSkinLabelStatus->clear();
}

void TFormLogon::setOperatorName(const QString& name)
{
    bsSkinEditUserName->setText(name.trimmed());
}

QString TFormLogon::operatorName() const
{
    return bsSkinEditUserName->text();
}

void TFormLogon::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With a name already filled in, only the password is left to type. A name of nothing but
    // spaces counts as empty and leaves the focus alone.
    if (!bsSkinEditUserName->text().trimmed().isEmpty())
        bsSkinPasswordEdit1->setFocus();
}

void TFormLogon::setControlsEnabled(bool enabled)
{
    // The casts give the braced list one element type. The status label is left out, so its
    // message is not greyed during the check.
    for (QWidget* w : {static_cast<QWidget*>(bsSkinStdLabelUserName), static_cast<QWidget*>(bsSkinEditUserName),
                       static_cast<QWidget*>(bsSkinStdLabelPassword), static_cast<QWidget*>(bsSkinPasswordEdit1),
                       static_cast<QWidget*>(bsSkinButtonOK), static_cast<QWidget*>(bsSkinButtonCancel)})
        w->setEnabled(enabled);
}

void TFormLogon::bsSkinButtonOKClick()
{
    if (m_checking)
        return;
    m_checking = true;
    bsSkinLabelStatus->setText(QStringLiteral("Please wait, Logon .."));
    setControlsEnabled(false);
    // The check below runs in this thread and blocks painting, so the waiting text must be drawn
    // first.
    bsSkinLabelStatus->repaint();
    QCoreApplication::processEvents();

    // Only the name is trimmed: "op1 " is checked as "op1", while operatorName() still returns
    // "op1 ". The password is passed as typed.
    const LogonResult result = CheckLogon(m_context, bsSkinEditUserName->text().trimmed(), bsSkinPasswordEdit1->text());

    // The controls are enabled before the focus is set below, because a disabled field cannot take
    // it.
    setControlsEnabled(true);
    m_checking = false;
    if (result.ok) {
        accept();
        return;
    }
    bsSkinEditUserName->setFocus();
    bsSkinEditUserName->selectAll();
    bsSkinLabelStatus->setText(result.message);
}

bool ShowLogonDialog(const AppContext& context, QString& operatorName, QString* errorText)
{
    try {
        TFormLogon form(context);
        form.setOperatorName(operatorName);
        if (form.exec() != QDialog::Accepted)
            return false;
        // The caller's name is written only after a successful logon; on Cancel or an exception it
        // stays as it was.
        operatorName = form.operatorName();
        return true;
    } catch (const std::exception& e) {
        // Filled only for an exception. Cancel leaves it untouched, which lets a caller that
        // clears it beforehand tell the two apart.
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace tv
