#pragma once
// The source of employee names: the system database's vEmployeeFullNames or
// an external database or workbook named in the SystemSettings row. Names are
// held in a keyed look-up while the source is open.

#include "templates/NamesSourceAccess.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace tv {

struct AppContext;
class ProgressDisplay;
class ImportGauge;

// The settings in use, as read from the SystemSettings row.
struct EmployeeNamesSettings {
    bool UseExternal = false;
    QString ConnectionString;
    QString TableName;
    QString IDField;
    QString NameField;
    bool AllowInsertNames = false;
    bool AllowInsertNamesExt = false;
};

struct NamesSourceResult {
    bool ok = false;
    QString error;
};

struct SaveEmployeeNameResult {
    bool ok = false;
    QString previous; // the external source's name before the change
    QString error;
};

class EmployeeNamesSource {
public:
    // The names of the context's system database; the display (may be null)
    // shows the import's progress in its gauge.
    explicit EmployeeNamesSource(const AppContext& context, ProgressDisplay* frame = nullptr)
        : context_(context), frame_(frame)
    {}
    void setProgressDisplay(ProgressDisplay* frame) { frame_ = frame; }

    // Reads the SystemSettings row, opens the names and copies external names
    // into vEmployeeFullNames. An open failure is shown here as "Unable to open
    // the source of "Employee Names"!..." and returns false with an empty
    // error; a failed copy returns false with its error text (not shown).
    // Records whose ID is not a whole number are left out and shown in a
    // warning that names the first few (SkippedNamesText).
    NamesSourceResult OpenEmployeeNamesSource();
    // Replaces the rows of vEmployeeFullNames by the external names (nothing
    // to do for the system database source). When that would leave fewer
    // than half of the names stored now, the operator is asked first; on No
    // the stored names stay as they are.
    NamesSourceResult ImportExternalNames();
    // The name of the first record whose ID is exactly `idText`; empty when
    // there is none or the source is closed.
    QString LookupEmployeeName(const QString& idText) const;
    // Stores a name in vEmployeeFullNames and, for an external source, in that
    // source too, as the insert permissions allow.
    SaveEmployeeNameResult SaveEmployeeName(const QString& idText, const QString& name);

    // Log-off: the names are dropped; lookups give empty names.
    void close();
    // Reads the names again with the settings in use (the tree rebuild); false
    // and the database's error text on failure, the source then stays closed.
    bool reopen(QString* errorText);

    bool isOpen() const { return open_; }
    qsizetype nameCount() const { return names_.size(); }
    const EmployeeNamesSettings& settings() const { return settings_; }
    // The two insert permissions, kept when the System Settings page is loaded or saved.
    void setAllowInsert(bool allowInsertNames, bool allowInsertNamesExt);

    // The warning for records left out because their ID is not a whole number
    // (`skipped`: the records with their 1-based position in the source).
    static QString SkippedNamesText(const QList<QPair<qsizetype, EmployeeNameRecord>>& skipped);
    // The question before the stored names are replaced by far fewer.
    static QString ReplaceFewerNamesText(qsizetype valid, qsizetype stored);

private:
    bool load(QString* errorText);
    bool copyIntoSystemDatabase(ImportGauge& gauge, bool inOneTransaction, bool* aborted, QString* errorText);

    const AppContext& context_;
    ProgressDisplay* frame_ = nullptr;
    EmployeeNamesSettings settings_;
    bool configured_ = false;
    bool open_ = false;
    QHash<QString, QString> names_;
    QList<EmployeeNameRecord> records_;                   // external records in source order, for the copy
    QList<QPair<qsizetype, EmployeeNameRecord>> skipped_; // records of the last load without a valid ID
};

} // namespace tv
