#pragma once
// The range dialog "Enter User ID Range" of the lists' "Select Range".

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tv {

struct UserIdRange {
    int from = 0;
    int to = 0;
    bool clearPrevious = false;
};

class TFormEnterRange : public QDialog {
    Q_OBJECT
public:
    TFormEnterRange(int from, int to, QWidget* parent = nullptr);

    // "&OK": both values must be whole numbers and To not below From; the
    // dialog stays open otherwise.
    void bsSkinButtonOKClick();
    // The values entered (valid once the dialog was accepted).
    UserIdRange range() const { return m_range; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* bsSkinEditFromID = nullptr;
    QLineEdit* bsSkinEditToID = nullptr;
    QCheckBox* bsSkinCheckRadioBoxClearPrevious = nullptr;
    QPushButton* bsSkinButtonOK = nullptr;
    QPushButton* bsSkinButtonCancel = nullptr;
    UserIdRange m_range;
};

// Opens the dialog modally with the range preset; nullopt when cancelled.
std::optional<UserIdRange> AskUserIDRange(int from, int to, QWidget* parent = nullptr);

} // namespace tv
