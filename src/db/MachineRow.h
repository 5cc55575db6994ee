#pragma once
// One Machine row as the machine page shows and saves it, and the mapping
// between stored connection-type codes and the items of the page's lists.

#include <QString>
#include <QStringList>

#include <utility>

namespace tv {

// The columns of a Machine row the machine page reads. Numbers that are null
// in the database are kept as empty texts where the page shows them as text.
struct MachineRow {
    int id = 0;
    QString name;
    QString readerId;
    int connectionType = 0;
    QString host;
    QString port;
    int comPort = 0;
    int baudRate = 0;
    bool useModemInitString = false;
    QString modemInitString;

    bool neverUpdated = false;
    QString lastInfoUpdateDate;
    QString lastInfoUpdateTime;
    bool neverDownloaded = false;
    QString lastDownloadDate;
    QString lastDownloadTime;

    QString model;
    QString modelName;
    QString memory;
    QString memName;
    QString promDate;
    QString promName;
    QString sn;
    QString snp;
    int userCap = 0;
    int usersEnrolled = 0;
    int dlogCap = 0;
    int dlogsPresent = 0;
};

// What the "Machine Settings " tab holds when it is saved.
struct MachineSettingsEdits {
    QString name;
    QString readerId;
    int connectionItem = -1; // item of the connection-type list, -1 for none
    QString host;
    QString port;
    int comPortItem = 0;
    int baudRateItem = 0;
    bool useModemInitString = false;
    QString modemInitString;
};

// Items of the page's lists; the item index of the COM and baud lists is the stored value.
QStringList ConnectionTypeItems();
QStringList ComPortItems();
QStringList BaudRateItems();

// The connection-type item shown for a stored code; -1 when none fits.
int ConnectionTypeItemIndex(int storedCode);
// The code stored for a selected item; `storedCode` when no item is selected.
int ConnectionTypeCode(int itemIndex, int storedCode);

// Which connection fields the selected connection-type item shows.
struct ConnectionFieldRules {
    bool applies = false; // false for "no item": the fields stay as they are
    bool addressShown = false;
    QString addressLabel;
    bool portShown = false;
    bool serialShown = false; // COM Port and Baud Rate
    bool modemShown = false;  // "Use Modem Init String " and its field
};
ConnectionFieldRules ConnectionFieldRulesFor(int itemIndex);

// "Machine with ID \"%s\" does not exist or its duplicated!"
QString MachineMissingText(int machineId);

// Reads the machine's row; fails unless exactly one row comes back.
bool LoadMachineRow(const QString& connectionString, int machineId, MachineRow& row, QString* errorText);

// What a terminal accepts: reader addresses 0 ... 254 (255 is no reader's
// address), and TCP ports 1 ... 65535.
inline constexpr std::pair<int, int> MachineReaderIdRange{0, 254};
inline constexpr std::pair<int, int> MachinePortRange{1, 65535};

// Writes the edits into the machine's row. The name is trimmed in `edits`
// first. Fails on a missing or doubled row, an empty name, a reader ID or port
// that is not a whole number in its range, or a database error; nothing is written then.
// With `asRead` (the row as the editor read it) the save also fails, with
// MachineChangedSinceReadText() and `changedSince` set, when another desk or
// program changed the settings since; without it the edits are written over
// whatever is stored (the operator chose to overwrite).
bool SaveMachineRow(const QString& connectionString, int machineId, MachineSettingsEdits& edits, QString* errorText,
                    const MachineRow* asRead = nullptr, bool* changedSince = nullptr);
// The question when the settings changed since they were read: Yes reloads,
// No overwrites, Cancel keeps editing.
QString MachineChangedSinceReadText(const QString& name);

} // namespace tv
