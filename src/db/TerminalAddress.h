#pragma once
// Where a terminal is reached: two machine rows with the same address are one
// terminal, whatever their names. A TCP terminal is its host (without regard
// to case) and port, a direct line its COM port, a modem its telephone number
// (digits and dial characters only), each with the reader ID addressed.

#include <QList>
#include <QString>

namespace tv {

struct TerminalAddress {
    int connectionType = 0; // Machine.ConnectionType
    QString host;           // host, or telephone number
    int port = 0;
    int comPort = 0; // Machine.ComPort as stored (0 is COM1)
    int readerId = 0;

    // Whether it names a terminal at all: a new row's host prefix
    // ("192.168.1.") or an empty number does not.
    bool complete() const;
    // The address as one text, the same for every row of the terminal;
    // "tcp:gate.example:3001:1", "serial:COM2:1", "modem:5550001:1".
    QString key() const;
    // How an operator names it: "10.0.0.7:3001, reader 1", "COM2, reader 3",
    // "5550001, reader 1".
    QString describe() const;
};

// The address of the machine row `machineId`.
bool ReadTerminalAddress(const QString& connectionString, int machineId, TerminalAddress* address, QString* errorText);

// The IDs of the machine rows with the same address as `address`, in ID
// order (the row of the address itself included when it has one); none for
// an address that is not complete.
bool MachinesAtAddress(const QString& connectionString, const TerminalAddress& address, QList<int>* ids,
                       QString* errorText);

} // namespace tv
