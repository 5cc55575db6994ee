#pragma once
// The network status page (the root node's page): machine counts, network
// capacities and their use, near-full machines and the average machine's gauges.

#include "NetworkStatus.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace tv {

class TGaugePanel;
class TPieGauge;

class TStatusPage : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPage(QWidget* parent = nullptr);

    // Reads everything afresh from the system database and shows it.
    void ShowNetworkStatus();
    // Shows already computed figures.
    void showStatus(const NetworkStatus& status);

    QFrame* bsSkinPanelRoot = nullptr;
    QLabel* bsSkinLabelNumberOfMachines = nullptr;
    QLabel* bsSkinLabelUnSyncMachines = nullptr;
    QLabel* bsSkinLabelTemplatesCapacity = nullptr;
    QLabel* bsSkinLabelUsedTemplates = nullptr;
    QLabel* bsSkinLabelTransCapacity = nullptr;
    QLabel* bsSkinLabelUsedTrans = nullptr;
    QLabel* bsSkinLabelMachinesCapFull = nullptr;
    QLabel* bsSkinLabelMachinesLogFull = nullptr;
    TPieGauge* GaugeSystemTemplates = nullptr;
    TGaugePanel* PanelUsed1 = nullptr;
    TGaugePanel* PanelFree1 = nullptr;
    TPieGauge* GaugeSystemLogs = nullptr;
    TGaugePanel* PanelUsed2 = nullptr;
    TGaugePanel* PanelFree2 = nullptr;
};

} // namespace tv
