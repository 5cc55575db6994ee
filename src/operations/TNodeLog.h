#pragma once
// One row of the batch window's machine list.

#include <QString>

namespace tv {

struct TNodeLog {
    QString Caption; // machine name
    QString IDText;  // machine ID, shown after the name
    QString Unused;  // cleared; not shown
    int UnusedNumber = -1;
    int Kind = 0; // 0: a machine
    int KindCopy = 0;
    QString MachineID;
    QString NameCopy;
    QString ResultText;
    bool Working = false;
    bool Succeeded = false;
    bool Failed = false;
    bool Partial = false; // some users removed, some not
    bool Pending = false;
    const void* SourceNode = nullptr;
    // Why the machine's row could not be read from the database; such a row
    // is worked as a failure with this text, never left out unseen.
    QString LoadError;
};

// The state icons of the list, chosen by the first flag set in this order.
enum TNodeStateImage { nsNone = -1, nsWorking = 0, nsSucceeded, nsFailed, nsPartial, nsPending };

inline TNodeStateImage NodeStateImage(const TNodeLog& row)
{
    if (row.Working)
        return nsWorking;
    if (row.Succeeded)
        return nsSucceeded;
    if (row.Failed)
        return nsFailed;
    if (row.Partial)
        return nsPartial;
    if (row.Pending)
        return nsPending;
    return nsNone;
}

} // namespace tv
