#pragma once
// The Transactions tab of the machine and group pages: the punches of a
// PunchListModel with a day filter, Refresh, and export of what is shown to
// a CSV file chosen in the file dialog.

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace tv {

class PunchListModel;

class PunchListView : public QWidget {
    Q_OBJECT
public:
    // Takes the model as its child when it has no parent.
    explicit PunchListView(PunchListModel* model, QWidget* parent = nullptr);

    PunchListModel& model() const { return *m_model; }

    // The punches of these machines (or of every machine), read now when the
    // view is shown, else when it next is.
    void showMachines(const QList<int>& machineIds, bool everyMachine = false);
    // The same for machines that take work to find (a group's, at every
    // depth): `machines` is asked only when the view reads.
    void showMachinesOf(std::function<QList<int>()> machines);
    // Reads the rows again with the days chosen.
    void refresh();
    // Asks for a file and writes the rows shown into it.
    void exportClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void daysChanged();
    void updateState();

    PunchListModel* m_model = nullptr;
    QCheckBox* m_fromCheck = nullptr; // CheckBoxPunchesFrom
    QDateEdit* m_fromDate = nullptr;  // DateEditPunchesFrom
    QCheckBox* m_toCheck = nullptr;   // CheckBoxPunchesTo
    QDateEdit* m_toDate = nullptr;    // DateEditPunchesTo
    QPushButton* m_refresh = nullptr; // ButtonPunchesRefresh
    std::function<QList<int>()> m_pendingMachines;
    QPushButton* m_export = nullptr; // ButtonPunchesExport
    QTableView* m_table = nullptr;   // TablePunches
    QLabel* m_status = nullptr;      // LabelPunchesStatus
    bool m_stale = false;
};

} // namespace tv
