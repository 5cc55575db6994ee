#pragma once
// The machine page of the main window: the tabs "Machine Settings ",
// "Machine Information" and "Templates Backup" of one Machine row, and the
// machine's punches on "Transactions".

#include "db/MachineRow.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tv {

class DeskFrame;
class GaugePanel;
class PieGauge;

class MachinePage : public QWidget {
    Q_OBJECT
public:
    enum Tab { TabSettings = 0, TabInformation = 1, TabTemplates = 2, TabTransactions = 3 };

    MachinePage(DeskFrame& frame, QWidget* parent = nullptr);

    // Fills the page from the machine's row; a failure is shown in an error
    // box and leaves the page empty, saying why, with its commands disabled.
    // Always ends with the page unchanged (DeskFrame::MarkDataSaved).
    bool LoadMachinePage(int machineId);
    bool loaded() const { return m_loaded; }
    // What the page says when the machine could not be read.
    static QString LoadFailedText(int machineId, const QString& error);
    // Writes the "Machine Settings " tab into the row; false and the error
    // text on failure, with the edits kept on the page. When another desk
    // changed the settings since the page read them, asks whether to reload
    // them (true, the page shows what is stored), overwrite them, or keep
    // editing (false with an empty text: nothing to report).
    bool SaveMachineSettings(QString* errorText);
    // Selection handler of the connection-type list: marks the change and
    // shows the fields of the chosen connection.
    void bsSkinComboBoxConnectionTypeClick();

    int machineId() const { return m_machineId; }
    void setMachineName(const QString& name);
    QString machineName() const;
    void setCurrentTab(int index);
    int currentTab() const;
    // Where the templates list of the machine goes (empty until it is built).
    QWidget* templatesListHost() const { return m_templatesHost; }
    // Where the machine's punches go (empty until they are placed).
    QWidget* transactionsHost() const { return m_transactionsHost; }
    // The status text beside Save and Discard, and whether those two are enabled.
    void setStatusText(const QString& text);
    void setSaveButtonsEnabled(bool enabled);
    void setParentCaption(const QString& caption);

signals:
    // The buttons "&Save", "&Discard" and " Parent" were pressed.
    void saveClicked();
    void discardClicked();
    void parentClicked();
    // The page shows what is stored under this (trimmed) name, after a save
    // or a reload: the tree node shows it.
    void machineSaved(const QString& name);
    // The page was filled for this machine (its templates list may follow).
    void machinePageLoaded(int machineId);

private:
    QLabel* LabelLoadFailed = nullptr;
    QTabWidget* PageControlMachine = nullptr;
    QPushButton* ButtonParent = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonDiscard = nullptr;
    QLineEdit* bsSkinEditMachineName = nullptr;
    QLineEdit* bsSkinEditMachineID = nullptr;
    QComboBox* bsSkinComboBoxConnectionType = nullptr;
    QLabel* bsSkinStdLabelIPAddress = nullptr;
    QLineEdit* bsSkinEditIPAddress = nullptr;
    QLabel* bsSkinStdLabelPort = nullptr;
    QLineEdit* bsSkinEditPort = nullptr;
    QLabel* bsSkinStdLabelCOMPort = nullptr;
    QComboBox* bsSkinComboBoxCOMPort = nullptr;
    QLabel* bsSkinStdLabelBaudRate = nullptr;
    QComboBox* bsSkinComboBoxBaudRate = nullptr;
    QCheckBox* bsSkinCheckRadioBoxUseModemInitString = nullptr;
    QLineEdit* bsSkinEditModemInitString = nullptr;
    QLineEdit* bsSkinEditReaderID = nullptr;
    QLineEdit* bsSkinEditModel = nullptr;
    QLineEdit* bsSkinEditModelName = nullptr;
    QLineEdit* bsSkinEditMemory = nullptr;
    QLineEdit* bsSkinEditMemName = nullptr;
    QLineEdit* bsSkinEditPromDate = nullptr;
    QLineEdit* bsSkinEditPromName = nullptr;
    QLineEdit* bsSkinEditSN = nullptr;
    QLineEdit* bsSkinEditSNP = nullptr;
    QLineEdit* bsSkinEditUserCap = nullptr;
    QLineEdit* bsSkinEditUsersEnrolled = nullptr;
    QLineEdit* bsSkinEditdlogCap = nullptr;
    QLineEdit* bsSkinEditdlogsPresent = nullptr;
    PieGauge* GaugeCapacity = nullptr;
    GaugePanel* PanelUsedCapacity = nullptr;
    GaugePanel* PanelFreeCapacity = nullptr;
    QLabel* LabelCapacityCaption = nullptr;
    PieGauge* GaugeLogs = nullptr;
    GaugePanel* PanelUsedLogs = nullptr;
    GaugePanel* PanelFreeLogs = nullptr;
    QLabel* LabelLogsCaption = nullptr;
    QLabel* bsSkinStdLabelLastInfoUpdate = nullptr;
    QLabel* bsSkinStdLabelLastDownloadDateTime = nullptr;
    QWidget* m_templatesHost = nullptr;
    QWidget* m_transactionsHost = nullptr;

    QWidget* buildSettingsTab();
    QWidget* buildInformationTab();
    void fill(const MachineRow& row);
    void applyConnectionRules(int itemIndex);
    void dataChanged();

    DeskFrame& m_frame;
    int m_machineId = 0;
    bool m_loaded = false;
    MachineRow m_asRead; // the settings as read, which a save checks against
    QString m_loadError;
    bool m_filling = false;
};

} // namespace tv
