/*
 * Asks the operator to confirm an enrollment in a modal form and hands back what was left in its
 * fields. RunConfirmUser drives it: it builds the dialog, fills it, waits for a button and reads
 * the answer only when the dialog was accepted. The user ID and template are shown read-only and
 * are not part of the answer.
 */
#include "templates/TFormConfirmUser.h"

#include "templates/EmployeeAuthority.h"
#include "ui/Named.h"
#include "ui/TemplateDigits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TFormConfirmUser::TFormConfirmUser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormConfirmUser"));
    setWindowTitle(QStringLiteral("Confirm User Enrollment"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = named(new QLineEdit(this), "bsSkinEditEmployeeName");
    m_userId = named(new QLineEdit(this), "bsSkinEditUserID");
    m_userId->setReadOnly(true);
    m_authority = new QComboBox(this);
    m_authority->setObjectName(QStringLiteral("bsSkinComboBoxAuthority"));
    m_authority->addItems(AuthorityItems());
    m_template = named(new QLineEdit(this), "bsSkinEditTemplate");
    m_template->setReadOnly(true);
    // The limit also applies to text set by fill, so at most 18 characters are shown.
    m_template->setMaxLength(18);
    ShowAllTemplateDigits(m_template);
    m_reject = named(new QLineEdit(this), "bsSkinEditReject");
    m_reject->setText(QStringLiteral("0"));
    m_timeZone = named(new QLineEdit(this), "bsSkinEditTimeZone");
    m_timeZone->setText(QStringLiteral("0"));
    form->addRow(QStringLiteral("Enter User Name "), m_name);
    form->addRow(QStringLiteral("User ID "), m_userId);
    form->addRow(QStringLiteral("Authority "), m_authority);
    form->addRow(QStringLiteral("Template (Hex) "), m_template);
    form->addRow(QStringLiteral("Reject Threshold "), m_reject);
    form->addRow(QStringLiteral("Time "), m_timeZone);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_accept = new QPushButton(QStringLiteral("Accept"), this);
    m_accept->setObjectName(QStringLiteral("bsSkinButtonAccept"));
    // Enter in a field accepts the dialog; Cancel gives up auto-default so that it doesn't take
    // over that key when focused.
    m_accept->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormConfirmUser::fill(const EnrollmentValues& values)
{
    m_name->setText(values.name);
    m_userId->setText(QString::number(values.userId));
    // The authority is the position in AuthorityItems: 2 selects the third item and answer returns
    // 2 again. Reordering the items would change the meaning of the number.
    m_authority->setCurrentIndex(values.authority);
    m_template->setText(values.templateText);
    m_reject->setText(QString::number(values.reject));
    m_timeZone->setText(QString::number(values.timeZone));
}

// Reject and time zone are returned as typed, without parsing, so the caller must check that they
// are numbers.
ConfirmUserAnswer TFormConfirmUser::answer() const
{
    ConfirmUserAnswer answer;
    answer.name = m_name->text();
    answer.authority = m_authority->currentIndex();
    answer.reject = m_reject->text();
    answer.timeZone = m_timeZone->text();
    return answer;
}

std::optional<ConfirmUserAnswer> RunConfirmUser(const EnrollmentValues& values, QWidget* parent)
{
    TFormConfirmUser form(parent);
    form.fill(values);
    // Escape and closing the window also end the dialog without acceptance, so they give nullopt
    // just as Cancel does.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.answer();
}

} // namespace tv
