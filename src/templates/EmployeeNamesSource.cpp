/*
 * Loads the employee names from the system database or an external source, keeps them in a hash
 * for look-ups, and mirrors external names into vEmployeeFullNames. Opening runs in a fixed order:
 * the SystemSettings row fills settings_, load reads and filters the records, and the import then
 * replaces the stored rows from records_. A save writes the system table first, then the external
 * source if one is in use, and brings the look-up up to date. The settings outlive close, so
 * reopen can load again without reading SystemSettings.
 */
#include "templates/EmployeeNamesSource.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/ProgressDisplay.h"
#include "base/TextDateHelpers.h"
#include "db/FirstRow.h"
#include "db/SqlSession.h"
#include "templates/SpreadsheetSource.h"

namespace tv {

namespace {

const char* const kOpenFailure = "Unable to open the source of \"Employee Names\"!\r\nError: ";
const char* const kSettingsEmpty = "System Settings table is empty!";
const char* const kNotCleared =
    "Unexpected Error: Unable to clear the internal temporarily database of Employee Names!";
const char* const kDuplicates = "Error: Names Database has duplicates Employee ID!";
const char* const kInsertNotAllowed = "Insert New Name is not Allowed, Check your System Settings!";
const char* const kImporting = "Importing Names ...";

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// Shows the copy's progress in the display's gauge and hides it again however the copy ends.
} // namespace

// One object spans both copy attempts of an import, so the gauge stays up between them. Hiding it
// in the destructor covers every early return of the copy.
class ImportGauge {
public:
    explicit ImportGauge(ProgressDisplay* frame) : frame_(frame) {}
    ~ImportGauge()
    {
        if (frame_ && shown_) {
            frame_->setGaugeValue(0);
            frame_->hideGauge();
        }
    }
    // A second copy attempt starts the shown gauge from 0 again.
    void show(qsizetype maximum)
    {
        maximum_ = maximum;
        // Limits redraws: 10,000 rows give a step of 50, so 200 updates. Below 200 rows the
        // quotient is 0, and the minimum of 1 keeps advance from dividing by zero.
        step_ = std::max<qsizetype>(1, maximum / 200);
        if (!frame_)
            return;
        if (!shown_)
            frame_->showGauge(int(maximum), QString::fromLatin1(kImporting));
        frame_->setGaugeValue(0);
        shown_ = true;
    }
    void advance(qsizetype done)
    {
        // The second test draws the end when the total is no multiple of the step: 1,003 rows have
        // step 5, so 1,000 is drawn by the first test and 1,003 by the second.
        if (frame_ && (done % step_ == 0 || done == maximum_))
            frame_->setGaugeValue(int(done));
    }

private:
    ProgressDisplay* frame_;
    bool shown_ = false;
    qsizetype maximum_ = 0;
    qsizetype step_ = 1;
};

NamesSourceResult EmployeeNamesSource::OpenEmployeeNamesSource()
{
    // The message is shown here and the returned error is empty, so a caller can tell a failure
    // already reported from a failed import, whose text is still to be shown.
    const auto openFailed = [this](const QString& message) {
        close();
        ShowError(QString::fromLatin1(kOpenFailure) + message);
        return NamesSourceResult{false, QString()};
    };
    {
        SqlSession session(context_.SystemConnectionString);
        if (!session.isOpen())
            return openFailed(session.errorText());
        SqlResult row =
            FirstRow(session, QStringLiteral("SystemSettings"), RowKeyKind::IdColumn).select(QStringLiteral("*"));
        if (!row.ok())
            return openFailed(row.errorText());
        if (!row.next())
            return openFailed(QString::fromLatin1(kSettingsEmpty));
        // Collected in a local first, so a failure above leaves the settings in use untouched.
        EmployeeNamesSettings values;
        values.UseExternal = row.integer(QStringLiteral("UseEmployeesSource")) == 1;
        if (values.UseExternal) {
            values.ConnectionString = row.text(QStringLiteral("EmployeesSource"));
            values.TableName = row.text(QStringLiteral("NamesTable"));
            values.IDField = row.text(QStringLiteral("Field_UserID"));
            values.NameField = row.text(QStringLiteral("Field_FullName"));
        } else {
            values.ConnectionString = context_.SystemConnectionString;
            values.TableName = QStringLiteral("vEmployeeFullNames");
            values.IDField = QStringLiteral("UserID");
            values.NameField = QStringLiteral("FullName");
        }
        values.AllowInsertNames = row.integer(QStringLiteral("AllowAppendNames")) == 1;
        values.AllowInsertNamesExt = row.integer(QStringLiteral("AllowAppendNamesExt")) == 1;
        settings_ = values;
        configured_ = true;
    }
    // load fills records_ only for an external source, so the records of an earlier one have to be
    // dropped here. If the load fails, the source is left closed.
    close();
    QString error;
    if (!load(&error))
        return openFailed(error);
    if (!skipped_.isEmpty())
        ShowWarning(SkippedNamesText(skipped_));
    return ImportExternalNames();
}

QString EmployeeNamesSource::SkippedNamesText(const QList<QPair<qsizetype, EmployeeNameRecord>>& skipped)
{
    constexpr qsizetype kNamed = 5;
    QStringList named;
    for (qsizetype i = 0; i < skipped.size() && i < kNamed; ++i) {
        const auto& [position, record] = skipped.at(i);
        // The two-argument arg fills %2 and %3 in one pass, so a name that itself contains "%3"
        // stays as it is.
        named << QStringLiteral("row %1: \"%2\" (ID \"%3\")").arg(position).arg(record.name, record.id);
    }
    QString text = QStringLiteral("(%1) rows of the source of \"Employee Names\" were skipped because their "
                                  "employee ID is not a whole number:")
                       .arg(skipped.size());
    text += QStringLiteral("\r\n") + named.join(QStringLiteral("\r\n"));
    if (skipped.size() > kNamed)
        text += QStringLiteral("\r\n") + QStringLiteral("... and (%1) more.").arg(skipped.size() - kNamed);
    return text + QStringLiteral("\r\n")
           + QStringLiteral("Correct their IDs in the source (a formula cell must hold its value); until then "
                            "these employees have no name.");
}

QString EmployeeNamesSource::ReplaceFewerNamesText(qsizetype valid, qsizetype stored)
{
    return QStringLiteral("The source of \"Employee Names\" gives (%1) names with a valid employee ID, while (%2) "
                          "names are stored now. Replacing them would lose most of the stored names.")
               .arg(valid)
               .arg(stored)
           + QStringLiteral("\r\n\r\n")
           + QStringLiteral("Replace the stored names with those of the source? (No keeps the stored names.)");
}

NamesSourceResult EmployeeNamesSource::ImportExternalNames()
{
    if (!settings_.UseExternal)
        return {true, QString()};
    {
        // A source that lost its IDs (a damaged or wrongly saved sheet) must
        // not silently empty the stored names.
        SqlSession session(context_.SystemConnectionString);
        SqlResult stored = session.exec(QStringLiteral("SELECT COUNT(*) FROM vEmployeeFullNames"));
        if (!stored.ok())
            return {false, stored.errorText()};
        const qsizetype storedCount = stored.next() ? stored.value(0).toLongLong() : 0;
        // Asks when the valid names are fewer than half of the stored ones: with 100 stored, 49
        // give 98 < 100 and ask, 50 do not. An empty table is filled without asking. A No counts
        // as success: the table stays as it is, while look-ups still use the loaded names.
        if (storedCount > 0 && records_.size() * 2 < storedCount
            && ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, ReplaceFewerNamesText(records_.size(), storedCount))
                   != MsgResult::Yes)
            return {true, QString()};
    }
    QString error;
    bool aborted = false;
    ImportGauge gauge(frame_);
    // aborted is set only by a failed insert, so a failure to connect, delete or commit is
    // returned at once and not tried again.
    if (copyIntoSystemDatabase(gauge, true, &aborted, &error))
        return {true, QString()};
    // An engine that abandons a transaction after a failed row copies row by
    // row instead, so that only the failing rows are left out.
    if (aborted && copyIntoSystemDatabase(gauge, false, &aborted, &error))
        return {true, QString()};
    return {false, error};
}

// True means that the table was emptied and the transaction, if any, committed; a row whose insert
// failed may still be missing. Each attempt opens its own session and begins with the delete, so
// the second does not build on rows of the first.
bool EmployeeNamesSource::copyIntoSystemDatabase(ImportGauge& gauge, bool inOneTransaction, bool* aborted,
                                                 QString* errorText)
{
    *aborted = false;
    SqlSession session(context_.SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    // SQLite keeps a transaction usable after a failed statement; other engines do not.
    const bool rowFailureAborts = session.provider() != DatabaseProvider::SQLite;
    if (inOneTransaction && !session.begin())
        return fail(errorText, session.errorText());
    {
        SqlResult deleted = session.exec(QStringLiteral("DELETE FROM vEmployeeFullNames"));
        if (!deleted.ok())
            return fail(errorText, deleted.errorText());
    }
    {
        // Reads the table back before the first insert, since a row left over would mix old names
        // with the new.
        SqlResult left = session.exec(QStringLiteral("Select * FROM vEmployeeFullNames"));
        if (!left.ok())
            return fail(errorText, left.errorText());
        if (left.next())
            return fail(errorText, QString::fromLatin1(kNotCleared));
    }
    gauge.show(records_.size());
    const QString insert = QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (?, ?)");
    for (qsizetype i = 0; i < records_.size(); ++i) {
        const EmployeeNameRecord& record = records_.at(i);
        SqlResult inserted = session.exec(insert, {record.id, record.name});
        // Otherwise a failed insert is passed over and the loop goes on: on SQLite inside the
        // transaction, elsewhere in the second attempt. The gauge counts such rows too, so it
        // still reaches its maximum.
        if (!inserted.ok() && inOneTransaction && rowFailureAborts) {
            *aborted = true;
            return fail(errorText, inserted.errorText());
        }
        gauge.advance(i + 1);
    }
    if (inOneTransaction && !session.commit())
        return fail(errorText, session.errorText());
    if (errorText)
        errorText->clear();
    return true;
}

QString EmployeeNamesSource::LookupEmployeeName(const QString& idText) const
{
    // The key is the ID text as read, not its number, so "007" and "7" are different keys.
    if (!open_)
        return QString();
    return names_.value(idText);
}

SaveEmployeeNameResult EmployeeNamesSource::SaveEmployeeName(const QString& idText, const QString& name)
{
    SaveEmployeeNameResult result;
    // Refused before the system table is touched, so the stored names do not drift apart from a
    // workbook that cannot be written.
    if (settings_.UseExternal && IsSpreadsheetConnectionString(settings_.ConnectionString)) {
        result.error = WorkbookReadOnlyText();
        return result;
    }
    {
        SqlSession session(context_.SystemConnectionString);
        if (!session.isOpen()) {
            result.error = session.errorText();
            return result;
        }
        // The number of rows with this ID picks the action: one is updated, several are refused,
        // and none leads to an insert if the permission for the kind of source in use allows it.
        SqlResult rows = session.exec(QStringLiteral("SELECT * FROM vEmployeeFullNames WHERE UserID=?"), {idText});
        if (!rows.ok()) {
            result.error = rows.errorText();
            return result;
        }
        const int count = rows.countRemainingRows();
        rows.release();
        SqlResult written;
        if (count == 1) {
            written = session.exec(QStringLiteral("UPDATE vEmployeeFullNames SET UserID=?, FullName=? WHERE UserID=?"),
                                   {idText, name, idText});
        } else if (count > 1) {
            result.error = QString::fromLatin1(kDuplicates);
            return result;
        } else if (settings_.UseExternal ? settings_.AllowInsertNamesExt : settings_.AllowInsertNames) {
            written = session.exec(QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (?, ?)"),
                                   {idText, name});
        } else {
            result.error = QString::fromLatin1(kInsertNotAllowed);
            return result;
        }
        if (!written.ok()) {
            result.error = written.errorText();
            return result;
        }
    }
    // For the system source the write above was the whole job. The look-up takes the new name
    // directly, without a reload, and a closed one stays empty.
    if (!settings_.UseExternal) {
        if (open_)
            names_.insert(idText, name);
        result.ok = true;
        return result;
    }
    if (!open_) {
        result.error = QStringLiteral("The source of \"Employee Names\" is not open.");
        return result;
    }
    // Update or insert is decided by the names as last loaded, not by a query of the source. The
    // previous name is copied out because close below empties the hash this iterator points into.
    const auto found = names_.constFind(idText);
    bool stored = false;
    if (found != names_.constEnd()) {
        result.previous = found.value();
        stored = UpdateExternalName(settings_.ConnectionString, settings_.TableName, settings_.IDField,
                                    settings_.NameField, idText, name, &result.error);
    } else if (settings_.AllowInsertNamesExt) {
        stored = InsertExternalName(settings_.ConnectionString, settings_.TableName, settings_.IDField,
                                    settings_.NameField, idText, name, &result.error);
    } else {
        result.error = QString::fromLatin1(kInsertNotAllowed);
    }
    // The reload takes in what the source now holds. ok tells of the write alone: if the reload
    // fails, the source stays closed and look-ups give empty names.
    if (stored) {
        QString reloadError;
        close();
        load(&reloadError);
        result.ok = true;
    }
    return result;
}

// settings_ and configured_ stay, which reopen depends on.
void EmployeeNamesSource::close()
{
    open_ = false;
    names_.clear();
    records_.clear();
}

bool EmployeeNamesSource::reopen(QString* errorText)
{
    close();
    if (!configured_)
        return fail(errorText,
                    QStringLiteral("The source of \"Employee Names\" has not been read from the System Settings yet."));
    return load(errorText);
}

void EmployeeNamesSource::setAllowInsert(bool allowInsertNames, bool allowInsertNamesExt)
{
    settings_.AllowInsertNames = allowInsertNames;
    settings_.AllowInsertNamesExt = allowInsertNamesExt;
}

bool EmployeeNamesSource::load(QString* errorText)
{
    // Read into a local list, so a failed read leaves the members unchanged; callers close first
    // so that the source then stays closed.
    QList<EmployeeNameRecord> read;
    if (!ReadEmployeeNameRecords(settings_.ConnectionString, settings_.TableName, settings_.IDField,
                                 settings_.NameField, &read, errorText))
        return false;
    // An ID that is not a whole number names no terminal user: the record is
    // left out (stored, an empty ID would take a made-up number, and the
    // employee who has that number would then be dropped).
    QList<EmployeeNameRecord> records;
    records.reserve(read.size());
    skipped_.clear();
    for (qsizetype i = 0; i < read.size(); ++i) {
        // Only the success of the parse matters; the number is dropped and the record keeps its ID
        // text.
        int id = 0;
        if (TryParseInteger(read.at(i).id, id))
            records << read.at(i);
        else
            skipped_ << qMakePair(i + 1, read.at(i));
    }
    names_.clear();
    names_.reserve(records.size());
    // The first record of an ID wins: 12 "A" followed by 12 "B" looks up as "A". records_ keeps
    // both, so nameCount can be smaller than the number of records to copy.
    for (const EmployeeNameRecord& record : records)
        if (!names_.contains(record.id))
            names_.insert(record.id, record.name);
    // Has to follow the loop above, as the move empties the list.
    if (settings_.UseExternal)
        records_ = std::move(records);
    open_ = true;
    return true;
}

} // namespace tv
