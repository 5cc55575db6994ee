#pragma once
// The figures of the network status page: machine counts, the network totals
// of vSystemStatus, the near-full counts and the two average evaluations.

#include "network/GaugeText.h"

#include <QList>
#include <QString>

namespace tv {

// One row of vSystemStatus.
struct SystemTotals {
    int numberOfMachines = 0;
    int neverUpdated = 0;
    int userCap = 0;
    int usersEnrolled = 0;
    int dlogCap = 0;
    int dlogsPresent = 0;
    bool operator==(const SystemTotals&) const = default;
};

// The average machine of one evaluation group (templates or transactions).
struct Evaluation {
    int cap = 0;
    int used = 0;
    double free = 100;                         // percent free, not rounded; negative when over capacity
    QString usedText;                          // caption of the "Used" panel
    QString freeText;                          // caption of the "Free" panel
    PieColour usedColour = PieColour::Fuchsia; // "Used" panel and gauge foreground
};

struct NetworkStatus {
    SystemTotals totals;
    int machinesCapFull = 0;
    int machinesLogFull = 0;
    Evaluation templates;
    Evaluation transactions;
};

// A machine is near full above this fraction of its capacity.
inline constexpr double NearFullThreshold = 0.9;

// Nearest whole number, halves to the even neighbour (1850 / 4 gives 462).
int DivideRoundHalfEven(qint64 numerator, qint64 denominator);

// The totals only when the view gave exactly one row; all 0 otherwise.
SystemTotals TotalsFromRows(const QList<SystemTotals>& rows);

// The average gauge of N machines with the given totals.
Evaluation Evaluate(int totalCap, int totalUsed, int numberOfMachines);

NetworkStatus ComputeNetworkStatus(const SystemTotals& totals, int machinesCapFull, int machinesLogFull);

// Database side, on SystemConnectionString; failures count 0 / give no rows.
int CountNearFullTemplates(const QString& connectionString);
int CountNearFullTransactions(const QString& connectionString);
QList<SystemTotals> ReadSystemStatusRows(const QString& connectionString);
NetworkStatus ReadNetworkStatus(const QString& connectionString);

} // namespace tv
