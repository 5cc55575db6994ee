#pragma once
// The change-password dialog for one operator: old password, new password
// typed twice, stored in the hash form.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

struct AppContext;

class TFormChangePassword : public QDialog {
    Q_OBJECT
public:
    TFormChangePassword(const AppContext& context, const QString& operatorName, QWidget* parent = nullptr);

    const QString& operatorName() const { return m_operatorName; }

    // "&OK": checks the old password and stores the new one; closes with OK
    // only when the password was stored.
    void bsSkinButtonOKClick();

private:
    QLabel* bsSkinStdLabelOld = nullptr;
    QLineEdit* bsSkinPasswordEditOld = nullptr;
    QLabel* bsSkinStdLabelNew = nullptr;
    QLineEdit* bsSkinPasswordEditNew = nullptr;
    QLabel* bsSkinStdLabelNew2 = nullptr;
    QLineEdit* bsSkinPasswordEditNew2 = nullptr;
    QPushButton* bsSkinButtonOK = nullptr;
    QPushButton* bsSkinButtonCancel = nullptr;

    const AppContext& m_context;
    void bsSkinPasswordEditOldReturn();
    void bsSkinPasswordEditNewReturn();
    void bsSkinPasswordEditNew2Return();
    void setControlsEnabled(bool enabled);
    void changePassword();

    QString m_operatorName;
    bool m_busy = false;
};

// Shows the dialog modally for `operatorName`; true when the password was
// changed, false when cancelled or when the dialog could not be shown.
bool ShowChangePasswordDialog(const AppContext& context, const QString& operatorName);

} // namespace tv
