#pragma once
// The System Settings page: the insert permissions and the update check on
// "General ", and where employee names come from on "Source of Employee Names".

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tv {

class DeskFrame;
class EmployeeNamesSource;

class SystemSettingsPage : public QWidget {
    Q_OBJECT
public:
    SystemSettingsPage(DeskFrame& frame, EmployeeNamesSource& names, QWidget* parent = nullptr);

    // Re-reads the settings file, then fills the page from the SystemSettings
    // row (adding the row when the table is empty); false and the database's
    // error text on failure.
    bool LoadSystemSettingsPage(QString* errorText);
    // Writes the page into the SystemSettings row and hands the two insert
    // permissions to the names source; false and the error text on failure.
    bool SaveSystemSettings(QString* errorText);

    // Handlers.
    void bsSkinCheckRadioBoxDoNotUseNamesClick();
    void bsSkinButtonChangeEmployeesDataSourceClick();
    void bsSkinButtonExcelSourceClick();
    // `queryTest`: the button of the mapping group; otherwise the connection test.
    void bsSkinButtonTestPunchesTableClick(bool queryTest);

    // The connection string of the external source (the edit shows it masked).
    QString employeesSource() const { return m_employeesSource; }

    // The connection-string editor (tests replace it): nullopt when cancelled or unchanged.
    std::function<std::optional<QString>(QWidget*, const QString&)> editConnectionString;

    QTabWidget* bsSkinPageControlSettings = nullptr;
    QWidget* TabGeneral = nullptr;
    QWidget* TabNamesSource = nullptr;
    QCheckBox* bsSkinCheckBoxAllowAppendNames = nullptr;
    QCheckBox* bsSkinCheckBoxAllowAppendNamesExt = nullptr;
    QCheckBox* bsSkinCheckBoxAutoUpdate = nullptr;
    QLabel* bsSkinStdLabelConfigureSource = nullptr;
    QRadioButton* bsSkinCheckRadioBoxUseNames = nullptr;
    QRadioButton* bsSkinCheckRadioBoxDoNotUseNames = nullptr;
    QLineEdit* bsSkinEditEmployeesSource = nullptr; // read-only, masked
    QPushButton* bsSkinButtonChangeEmployeesDataSource = nullptr;
    QPushButton* bsSkinButtonExcelSource = nullptr;
    QPushButton* bsSkinButtonTestConnection = nullptr;
    QGroupBox* bsSkinGroupBoxMapping = nullptr;
    QLabel* bsSkinStdLabelNamesTable = nullptr;
    QLineEdit* bsSkinEditNamesTable = nullptr;
    QLabel* bsSkinStdLabelFieldFullName = nullptr;
    QLineEdit* bsSkinEditFieldFullName = nullptr;
    QLabel* bsSkinStdLabelFieldUserID = nullptr;
    QLineEdit* bsSkinEditFieldUserID = nullptr;
    QPushButton* bsSkinButtonTestPunchesTable = nullptr;
    // The shared status label and the buttons of the main window's save machinery.
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonDiscard = nullptr;

private:
    void buildGeneralTab();
    void buildSourceTab();
    void setExternalControlsEnabled(bool enabled);
    void setEmployeesSource(const QString& connectionString);
    void markChanged();
    bool hasUnsavedChanges() const;
    static QString connectionWarning(const QString& connectionString, const QString& errorText);

    DeskFrame& m_frame;
    EmployeeNamesSource& m_names;
    QString m_employeesSource;
    bool m_filling = false;
};

} // namespace tv
