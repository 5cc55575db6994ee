#pragma once
// A small network of groups and machines written into a system database:
//   Network
//     Group A (1)
//       Group A1 (3)
//         Machine 7  Ethernet 10.0.0.7
//       Machine 4   Direct, COM 3
//       Machine 6   Dial-up, COM 1, 555-0100
//     Group B (2)
//       Machine 5   GSM, COM 2, 555-0199
//     Machine 8     Ethernet 10.0.0.8
// plus Machine 9 under a parent that does not exist. Rows are inserted out of
// order so that the tree order comes from the query.

#include <QString>
#include <QStringList>

namespace tv::test {

// Machine IDs of the network in tree order.
inline const QStringList NetworkMachinesInTreeOrder{QStringLiteral("7"), QStringLiteral("4"), QStringLiteral("6"),
                                                    QStringLiteral("5"), QStringLiteral("8")};

// Fills the network into `cs`; false and the error text on failure.
bool WriteTestNetwork(const QString& cs, QString* errorText);

} // namespace tv::test
