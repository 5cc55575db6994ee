#pragma once
// The logon dialog: the operator's name and password, checked by CheckLogon.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

struct AppContext;

class TFormLogon : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogon(const AppContext& context, QWidget* parent = nullptr);

    // Fills the name field with the name trimmed.
    void setOperatorName(const QString& name);
    // The name field as typed (not trimmed).
    QString operatorName() const;

    // "&OK": checks the name and password; closes with OK on success, else shows
    // the reason in the status label and stays open.
    void bsSkinButtonOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* bsSkinStdLabelUserName = nullptr;
    QLineEdit* bsSkinEditUserName = nullptr;
    QLabel* bsSkinStdLabelPassword = nullptr;
    QLineEdit* bsSkinPasswordEdit1 = nullptr;
    QLabel* bsSkinLabelStatus = nullptr;
    QPushButton* bsSkinButtonOK = nullptr;
    QPushButton* bsSkinButtonCancel = nullptr;

    const AppContext& m_context;
    void setControlsEnabled(bool enabled);
    bool m_checking = false;
};

// Shows the logon dialog modally with `operatorName` (trimmed) filled in. On
// success returns true and sets `operatorName` to the name as typed; false when
// cancelled, or when the dialog could not be shown (the reason in `errorText`).
bool ShowLogonDialog(const AppContext& context, QString& operatorName, QString* errorText = nullptr);

} // namespace tv
