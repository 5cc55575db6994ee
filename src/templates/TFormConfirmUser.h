#pragma once
// "Confirm User Enrollment": the enrolled employee's name, ID, authority,
// template, reject threshold and time zone for the operator to confirm.

#include "templates/RemoteEnrollment.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv {

class TFormConfirmUser : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfirmUser(QWidget* parent = nullptr);

    void fill(const EnrollmentValues& values);
    // The fields as they stand.
    ConfirmUserAnswer answer() const;

private:
    QLineEdit* m_name = nullptr;      // bsSkinEditEmployeeName
    QLineEdit* m_userId = nullptr;    // bsSkinEditUserID
    QComboBox* m_authority = nullptr; // bsSkinComboBoxAuthority
    QLineEdit* m_template = nullptr;  // bsSkinEditTemplate
    QLineEdit* m_reject = nullptr;    // bsSkinEditReject
    QLineEdit* m_timeZone = nullptr;  // bsSkinEditTimeZone
    QPushButton* m_accept = nullptr;  // bsSkinButtonAccept
    QPushButton* m_cancel = nullptr;  // bsSkinButtonCancel
};

// Shows the dialog filled with the values; the fields when accepted.
std::optional<ConfirmUserAnswer> RunConfirmUser(const EnrollmentValues& values, QWidget* parent);

} // namespace tv
