/*
 * Inserts a fixed set of nine group and machine rows into the Machine table, one parameterised
 * INSERT per row, and stops at the first insert that fails.
 */
#include "TestNetwork.h"

#include "db/DatabaseHelpers.h"

namespace tv::test {

bool WriteTestNetwork(const QString& cs, QString* errorText)
{
    struct Row {
        int id, parent, type;
        const char* name;
        int connection;
        const char* host;
        int comPort;
    };
    // Type -1 marks a group and -2 a machine. COM ports are stored counting from zero, so the 2 of
    // Machine 4 is COM 3. Parent 99 has no row here, which makes Machine 9 the orphan.
    const Row rows[] = {
        {8, 0, -2, "Machine 8", 3, "10.0.0.8", 0}, {6, 1, -2, "Machine 6", 2, "555-0100", 0},
        {2, 0, -1, "Group B", 0, "", 0},           {9, 99, -2, "Machine 9", 3, "10.0.0.9", 0},
        {4, 1, -2, "Machine 4", 1, "10.9.9.9", 2}, {7, 3, -2, "Machine 7", 3, "10.0.0.7", 0},
        {1, 0, -1, "Group A", 0, "", 0},           {5, 2, -2, "Machine 5", 5, "555-0199", 1},
        {3, 1, -1, "Group A1", 0, "", 0},
    };
    for (const Row& row : rows) {
        if (!ExecuteSql(cs,
                        QStringLiteral("INSERT INTO Machine (ID, ParentID, AType, Name, Active, ConnectionType, Host, "
                                       "ComPort) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                        {row.id, row.parent, row.type, QString::fromUtf8(row.name), row.connection,
                         QString::fromUtf8(row.host), row.comPort},
                        nullptr, errorText))
            return false;
    }
    return true;
}

} // namespace tv::test
