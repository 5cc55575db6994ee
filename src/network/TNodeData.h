#pragma once
// One row of a group's list of groups and machines: what the row is and the
// texts of its columns.

#include <QMetaType>
#include <QString>

namespace tv {

struct TNodeData {
    int kind = 0;     // AType: -1 group, -2 machine; 0 for the "Parent.." row
    int identity = 0; // the row's ID; 0 for the "Parent.." row
    QString name;
    QString idText;
    QString reader;
    QString connection;
    QString ipAddress;
    QString port;
    QString comPort;
    QString baudRate;
    QString telephone;
    bool operator==(const TNodeData&) const = default;
};

} // namespace tv
