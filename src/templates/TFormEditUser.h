#pragma once
// The record editor "Edit Employee Record": one row of a template or employee
// list, its name, template, authority, reject threshold and time zone stored
// in Templates and the names source, and stepping through the list's rows.

#include "templates/EmployeeRecordStore.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace tv {

struct AppContext;
class EmployeeListView;
class EmployeeNamesSource;
struct TUserNodeData;

class TFormEditUser : public QDialog {
    Q_OBJECT
public:
    TFormEditUser(EmployeeListView& list, int row, const AppContext& context, EmployeeNamesSource& names,
                  QWidget* parent = nullptr);

    int currentRow() const { return m_row; }

    // Fills the fields from the current row and highlights it in its list.
    void ShowRecord();
    // Stores the fields; false and the error text (empty when the operator
    // declined the question for a row without a machine). When another desk
    // changed the record since it was read, asks whether to reload it (true,
    // the editor and the list show what is stored), overwrite it, or keep
    // editing (false, empty text).
    bool SaveRecord(QString* errorText);
    // True when the caller may leave the current record (asks about unsaved changes).
    bool AskSaveChanges();

    void bsSkinButtonApplyClick();  // "&Save"
    void bsSkinButtonCancelClick(); // "Discard"
    void bsSkinButtonCloseClick();  // "&Close"
    void bsSkinButtonFirstClick();
    void bsSkinButtonPreviousClick();
    void bsSkinButtonNextClick();
    void bsSkinButtonLastClick();
    // Any field changed (bsSkinEditEmployeeNameChange).
    void fieldChanged();
    // Enter and Esc; true when the key was handled (CheckKeyEvent).
    bool CheckKeyEvent(QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTo(int row);
    void readStoredRows(const TUserNodeData& row);
    void reloadRecord();
    void setChangedButtonsEnabled(bool enabled);

    EmployeeListView& m_list;
    int m_row;
    const AppContext& m_context;
    EmployeeNamesSource& m_names;
    QList<EmployeeRecordRow> m_storedRows; // as read when the record was shown
    bool m_storedRowsKnown = false;
    bool m_listOlderThanStore = false;

    QGroupBox* bsSkinGroupBoxEmployee = nullptr;
    QLineEdit* bsSkinEditEmployeeName = nullptr;
    QLineEdit* bsSkinEditUserID = nullptr;
    QComboBox* bsSkinComboBoxAuthority = nullptr;
    QLineEdit* bsSkinEditTemplate = nullptr;
    QLineEdit* bsSkinEditReject = nullptr;
    QLineEdit* bsSkinEditTimeZone = nullptr;
    QPushButton* bsSkinButtonFirst = nullptr;
    QPushButton* bsSkinButtonPrevious = nullptr;
    QPushButton* bsSkinButtonNext = nullptr;
    QPushButton* bsSkinButtonLast = nullptr;
    QPushButton* bsSkinButtonApply = nullptr;
    QPushButton* bsSkinButtonCancel = nullptr;
    QPushButton* bsSkinButtonClose = nullptr;
};

// Opens the editor modally on the list's row (nothing happens for no row).
void OpenRecordEditor(EmployeeListView& list, int row, const AppContext& context, EmployeeNamesSource& names,
                      QWidget* parent = nullptr);

} // namespace tv
