#pragma once
// The network status page (the root node's page): machine counts, network
// capacities and their use, near-full machines and the average machine's gauges.

#include "network/FleetHealth.h"
#include "network/NetworkStatus.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTableWidget;

namespace tv {

struct AppContext;
class GaugePanel;
class PieGauge;

class StatusPage : public QWidget {
    Q_OBJECT
public:
    explicit StatusPage(const AppContext& context, QWidget* parent = nullptr);

    // Reads everything afresh from the system database and shows it.
    void ShowNetworkStatus();
    // Shows already computed figures.
    void showStatus(const NetworkStatus& status);
    // Shows the machines' health as the runs recorded it, judged at `now`;
    // the rows of machines with a problem are marked.
    void showHealth(const QList<MachineHealth>& fleet, const QDateTime& now);

private:
    QFrame* bsSkinPanelRoot = nullptr;
    QLabel* bsSkinLabelNumberOfMachines = nullptr;
    QLabel* bsSkinLabelUnSyncMachines = nullptr;
    QLabel* bsSkinLabelTemplatesCapacity = nullptr;
    QLabel* bsSkinLabelUsedTemplates = nullptr;
    QLabel* bsSkinLabelTransCapacity = nullptr;
    QLabel* bsSkinLabelUsedTrans = nullptr;
    QLabel* bsSkinLabelMachinesCapFull = nullptr;
    QLabel* bsSkinLabelMachinesLogFull = nullptr;
    PieGauge* GaugeSystemTemplates = nullptr;
    GaugePanel* PanelUsed1 = nullptr;
    GaugePanel* PanelFree1 = nullptr;
    PieGauge* GaugeSystemLogs = nullptr;
    GaugePanel* PanelUsed2 = nullptr;
    GaugePanel* PanelFree2 = nullptr;
    QTableWidget* m_health = nullptr;

    const AppContext& m_context;
};

} // namespace tv
