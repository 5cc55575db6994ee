#pragma once
// The connection-string editor: the providers with their fields and the raw
// string, starting from the current string, with a connection test.

#include "db/ConnectionString.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace tv {

class TFormConnectionString : public QDialog {
    Q_OBJECT
public:
    explicit TFormConnectionString(const QString& current, QWidget* parent = nullptr);

    // The string the fields describe (with the real password).
    QString connectionString() const;
    void setConnectionString(const QString& text);
    // Tests the string and shows the outcome in the status label.
    bool testConnection();

private:
    QComboBox* ComboProvider = nullptr;
    QLineEdit* EditFile = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QLineEdit* EditHost = nullptr;
    QSpinBox* SpinPort = nullptr;
    QLineEdit* EditDatabase = nullptr;
    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditOdbc = nullptr;
    QLineEdit* EditRaw = nullptr; // shown with the password masked
    QPushButton* ButtonTest = nullptr;
    QLabel* LabelStatus = nullptr;

    void fieldsChanged();
    void rawEdited(const QString& text);
    void browseFile();

    QStackedWidget* m_pages = nullptr;
    QString m_unparsedText;    // a string the fields cannot describe, kept as typed
    ConnectionTarget m_target; // what the string last set named: the values without a field (Mode, Timeout)
    bool m_updating = false;
};

// Opens the editor; the new string when the operator confirmed a string that
// means something else than the current one (SameConnectionString), nullopt otherwise.
std::optional<QString> EditConnectionString(QWidget* owner, const QString& current);

} // namespace tv
