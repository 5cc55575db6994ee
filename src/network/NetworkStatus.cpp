/*
 * Works out average machine figures and their captions from network-wide totals. ReadNetworkStatus
 * runs the two near-full counts and the vSystemStatus query one after the other, then hands plain
 * numbers to ComputeNetworkStatus, which touches no database. That method runs Evaluate twice,
 * once for templates and once for transactions. A failed query shows up as zeros in the result,
 * not as an error.
 */
#include "network/NetworkStatus.h"

#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"

namespace tv {

int DivideRoundHalfEven(qint64 numerator, qint64 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    // C++ division rounds toward zero, so a negative remainder is moved up to lie between 0 and
    // the denominator, which must not be zero. For -7 / 2 the quotient -3 with remainder -1
    // becomes -4 with remainder 1; twice 1 equals 2, a tie, and -4 is even, so the result is -4.
    if (remainder < 0) { // floor division
        --quotient;
        remainder += denominator;
    }
    const qint64 twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

SystemTotals TotalsFromRows(const QList<SystemTotals>& rows)
{
    return rows.size() == 1 ? rows.first() : SystemTotals{};
}

Evaluation Evaluate(int totalCap, int totalUsed, int numberOfMachines)
{
    Evaluation e;
    if (numberOfMachines > 0) {
        e.cap = DivideRoundHalfEven(totalCap, numberOfMachines);
        e.used = DivideRoundHalfEven(totalUsed, numberOfMachines);
    } else {
        e.cap = totalCap;
        e.used = totalUsed;
    }
    // Free space comes from the averages after rounding and stays 100 when there is no capacity,
    // so nothing is divided by zero. A cap of 3000 with 2800 used leaves about 6.67 percent, which
    // is below 10, so the used colour becomes red.
    e.free = 100.0;
    if (e.cap > 0)
        e.free = double(e.cap - e.used) / e.cap * 100.0;
    e.usedText = GaugeUsedText(e.used, 100.0 - e.free) + QStringLiteral(" %");
    e.freeText = GaugeFreeText(e.cap - e.used, e.free) + QStringLiteral(" %");
    e.usedColour = e.free >= 10.0 ? PieColour::Fuchsia : PieColour::Red;
    return e;
}

NetworkStatus ComputeNetworkStatus(const SystemTotals& totals, int machinesCapFull, int machinesLogFull)
{
    NetworkStatus s;
    s.totals = totals;
    s.machinesCapFull = machinesCapFull;
    s.machinesLogFull = machinesLogFull;
    s.templates = Evaluate(totals.userCap, totals.usersEnrolled, totals.numberOfMachines);
    s.transactions = Evaluate(totals.dlogCap, totals.dlogsPresent, totals.numberOfMachines);
    return s;
}

int CountNearFullTemplates(const QString& connectionString)
{
    return CountRows(connectionString,
                     QStringLiteral("SELECT * FROM Machine WHERE ((Machine.AType)=-2) AND (UserCap>0) AND "
                                    "((UsersEnrolled/UserCap)>?)"),
                     {NearFullThreshold});
}

int CountNearFullTransactions(const QString& connectionString)
{
    return CountRows(connectionString,
                     QStringLiteral("SELECT * FROM Machine WHERE ((Machine.AType)=-2) AND (dlogCap>0) AND "
                                    "((dlogsPresent/dlogCap)>?)"),
                     {NearFullThreshold});
}

QList<SystemTotals> ReadSystemStatusRows(const QString& connectionString)
{
    QList<SystemTotals> list;
    SqlSession session(connectionString);
    if (!session.isOpen())
        return list;
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM vSystemStatus"));
    // An empty list, from a failed query or an empty view, becomes all-zero totals in
    // TotalsFromRows.
    while (rows.ok() && rows.next()) {
        SystemTotals t;
        t.numberOfMachines = rows.integer(QStringLiteral("NumberOfMachines"));
        t.neverUpdated = rows.integer(QStringLiteral("total_NeverUpdated"));
        t.userCap = rows.integer(QStringLiteral("total_UserCap"));
        t.usersEnrolled = rows.integer(QStringLiteral("total_UsersEnrolled"));
        t.dlogCap = rows.integer(QStringLiteral("total_dlogCap"));
        t.dlogsPresent = rows.integer(QStringLiteral("total_dlogsPresent"));
        list << t;
    }
    return list;
}

NetworkStatus ReadNetworkStatus(const QString& connectionString)
{
    const int capFull = CountNearFullTemplates(connectionString);
    const int logFull = CountNearFullTransactions(connectionString);
    return ComputeNetworkStatus(TotalsFromRows(ReadSystemStatusRows(connectionString)), capFull, logFull);
}

} // namespace tv
