/*
 * Edits one employee record at a time and steps through the rows of the employee list. ShowRecord
 * copies the list row into the fields and reads the matching stored rows, which SaveRecord later
 * uses to notice a save made elsewhere in the meantime. A save goes to the record store first,
 * then to the names source, then back into the list row. The enabled state of the Save button is
 * the only record of unsaved edits: any field change turns it on, and moving, closing and the
 * Enter key all consult it.
 */
#include "templates/TFormEditUser.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/TextDateHelpers.h"
#include "templates/EmployeeAuthority.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EmployeeRecordStore.h"
#include "templates/IntegerInput.h"
#include "ui/TemplateDigits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tv {

namespace {

// Auto-default is off because a QDialog button would otherwise be clicked by Enter while focused;
// this way the key reaches CheckKeyEvent, which decides what it does.
QPushButton* namedButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* namedEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QString captionOf(const TUserNodeData& row)
{
    return row.UserID + QStringLiteral(" - ") + row.Name;
}

} // namespace

// Keeps references to the list, context and names source, so these must outlive the dialog. The
// signals are connected before the first ShowRecord, which therefore has to clear the changed
// state that its own filling sets.
TFormEditUser::TFormEditUser(EmployeeListView& list, int row, const AppContext& context, EmployeeNamesSource& names,
                             QWidget* parent)
    : QDialog(parent), m_list(list), m_row(row), m_context(context), m_names(names)
{
    setObjectName(QStringLiteral("FormEditUser"));
    setWindowTitle(QStringLiteral("Edit Employee Record"));
    auto* layout = new QVBoxLayout(this);

    bsSkinGroupBoxEmployee = new QGroupBox(this);
    bsSkinGroupBoxEmployee->setObjectName(QStringLiteral("bsSkinGroupBoxEmployee"));
    auto* form = new QFormLayout(bsSkinGroupBoxEmployee);
    bsSkinEditEmployeeName = namedEdit(bsSkinGroupBoxEmployee, "bsSkinEditEmployeeName");
    bsSkinEditUserID = namedEdit(bsSkinGroupBoxEmployee, "bsSkinEditUserID");
    bsSkinEditUserID->setReadOnly(true);
    bsSkinComboBoxAuthority = new QComboBox(bsSkinGroupBoxEmployee);
    bsSkinComboBoxAuthority->setObjectName(QStringLiteral("bsSkinComboBoxAuthority"));
    bsSkinComboBoxAuthority->addItems(AuthorityItems());
    bsSkinEditTemplate = namedEdit(bsSkinGroupBoxEmployee, "bsSkinEditTemplate");
    bsSkinEditTemplate->setMaxLength(18);
    ShowAllTemplateDigits(bsSkinEditTemplate);
    bsSkinEditReject = namedEdit(bsSkinGroupBoxEmployee, "bsSkinEditReject");
    bsSkinEditTimeZone = namedEdit(bsSkinGroupBoxEmployee, "bsSkinEditTimeZone");
    form->addRow(QStringLiteral("User Name "), bsSkinEditEmployeeName);
    form->addRow(QStringLiteral("User ID "), bsSkinEditUserID);
    form->addRow(QStringLiteral("Authority "), bsSkinComboBoxAuthority);
    form->addRow(QStringLiteral("Template (Hex) "), bsSkinEditTemplate);
    form->addRow(QStringLiteral("Reject Threshold "), bsSkinEditReject);
    form->addRow(QStringLiteral("Time "), bsSkinEditTimeZone);
    layout->addWidget(bsSkinGroupBoxEmployee);

    auto* navigation = new QHBoxLayout;
    bsSkinButtonFirst = namedButton(this, QStringLiteral("First"), "bsSkinButtonFirst");
    bsSkinButtonPrevious = namedButton(this, QStringLiteral("Previous"), "bsSkinButtonPrevious");
    bsSkinButtonNext = namedButton(this, QStringLiteral("Next"), "bsSkinButtonNext");
    bsSkinButtonLast = namedButton(this, QStringLiteral("Last"), "bsSkinButtonLast");
    for (QPushButton* b : {bsSkinButtonFirst, bsSkinButtonPrevious, bsSkinButtonNext, bsSkinButtonLast})
        navigation->addWidget(b);
    layout->addLayout(navigation);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    bsSkinButtonApply = namedButton(this, QStringLiteral("&Save"), "bsSkinButtonApply");
    bsSkinButtonCancel = namedButton(this, QStringLiteral("Discard"), "bsSkinButtonCancel");
    bsSkinButtonClose = namedButton(this, QStringLiteral("&Close"), "bsSkinButtonClose");
    for (QPushButton* b : {bsSkinButtonApply, bsSkinButtonCancel, bsSkinButtonClose})
        actions->addWidget(b);
    layout->addLayout(actions);

    connect(bsSkinButtonApply, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonApplyClick);
    connect(bsSkinButtonCancel, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonCancelClick);
    connect(bsSkinButtonClose, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonCloseClick);
    connect(bsSkinButtonFirst, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonFirstClick);
    connect(bsSkinButtonPrevious, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonPreviousClick);
    connect(bsSkinButtonNext, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonNextClick);
    connect(bsSkinButtonLast, &QPushButton::clicked, this, &TFormEditUser::bsSkinButtonLastClick);
    for (QLineEdit* edit :
         {bsSkinEditEmployeeName, bsSkinEditUserID, bsSkinEditTemplate, bsSkinEditReject, bsSkinEditTimeZone}) {
        connect(edit, &QLineEdit::textChanged, this, &TFormEditUser::fieldChanged);
        // The filter sees Enter and Escape before the field does, so both keys work the same
        // wherever the focus is.
        edit->installEventFilter(this);
    }
    connect(bsSkinComboBoxAuthority, &QComboBox::currentIndexChanged, this, &TFormEditUser::fieldChanged);
    bsSkinComboBoxAuthority->installEventFilter(this);

    ShowRecord();
}

// Save and Discard are switched together; Save being enabled is what the rest of the form reads as
// "there are unsaved edits".
void TFormEditUser::setChangedButtonsEnabled(bool enabled)
{
    bsSkinButtonApply->setEnabled(enabled);
    bsSkinButtonCancel->setEnabled(enabled);
}

// Runs for changes made by code as well as by typing, since textChanged and currentIndexChanged
// don't tell them apart. Code that sets fields must clear the state afterwards.
void TFormEditUser::fieldChanged()
{
    setChangedButtonsEnabled(true);
}

// Fills the form from the list row, not from the database, and drops whatever was typed. When
// m_row is outside the list, the navigation, Save and Discard buttons are disabled and the fields
// stay as they are.
void TFormEditUser::ShowRecord()
{
    const EmployeeListModel& rows = m_list.rows();
    if (m_row < 0 || m_row >= rows.count()) {
        for (QPushButton* b : {bsSkinButtonFirst, bsSkinButtonPrevious, bsSkinButtonNext, bsSkinButtonLast})
            b->setEnabled(false);
        setChangedButtonsEnabled(false);
        return;
    }
    m_list.focusRow(m_row);
    const TUserNodeData& row = rows.row(m_row);
    bsSkinGroupBoxEmployee->setTitle(captionOf(row));
    bsSkinEditEmployeeName->setText(row.Name);
    bsSkinEditUserID->setText(row.UserID);
    bsSkinEditTemplate->setText(row.Template);
    bsSkinEditReject->setText(row.Reject);
    bsSkinEditTimeZone->setText(row.TimeZone);
    int level = -1;
    // An authority that is blank, not a number or beyond the items selects nothing instead of a
    // wrong level. With three items, "2" selects the last one and "3" gives index -1.
    if (row.Authority.trimmed().isEmpty() || !TryParseInteger(row.Authority, level))
        level = -1;
    bsSkinComboBoxAuthority->setCurrentIndex(level >= 0 && level < bsSkinComboBoxAuthority->count() ? level : -1);
    // With three rows, row 0 has only Next and Last enabled, row 1 has all four, and row 2 has
    // only First and Previous.
    const bool before = m_row > 0;
    const bool after = m_row < rows.count() - 1;
    bsSkinButtonFirst->setEnabled(before);
    bsSkinButtonPrevious->setEnabled(before);
    bsSkinButtonNext->setEnabled(after);
    bsSkinButtonLast->setEnabled(after);
    // Must come after the fields are set, because each setText that changes a text has just
    // enabled Save through fieldChanged.
    setChangedButtonsEnabled(false);
    readStoredRows(row);
}

// What is stored now for the record shown: what its save is checked against.
void TFormEditUser::readStoredRows(const TUserNodeData& row)
{
    int userId = 0, machineId = 0;
    // Stays false when the user ID is not a number or the read fails; SaveRecord then passes no
    // rows to compare with. A machine ID that doesn't parse is read as 0, the same value
    // SaveRecord uses.
    m_storedRowsKnown =
        TryParseInteger(row.UserID, userId)
        && ReadEmployeeRecordRows(m_context.SystemConnectionString, userId,
                                  TryParseInteger(row.MachineID, machineId) ? machineId : 0, &m_storedRows, nullptr);
    // A list read before another desk's save shows values no stored row has.
    const auto shown = [&row](const EmployeeRecordRow& stored) {
        // Templates are compared without regard to case or outer spaces, so " ab12" matches
        // "AB12". The numbers are compared as text.
        return stored.Template.trimmed().compare(row.Template.trimmed(), Qt::CaseInsensitive) == 0
               && QString::number(stored.Authority) == row.Authority.trimmed()
               && QString::number(stored.Reject) == row.Reject.trimmed()
               && QString::number(stored.TimeZone) == row.TimeZone.trimmed();
    };
    // One matching stored row is enough to call the list current. No stored rows at all, or a
    // failed read, doesn't count as older.
    m_listOlderThanStore =
        m_storedRowsKnown && !m_storedRows.isEmpty() && std::none_of(m_storedRows.cbegin(), m_storedRows.cend(), shown);
}

// Shows the record as stored now (its newest row), in the editor and the list.
void TFormEditUser::reloadRecord()
{
    EmployeeListModel& rows = m_list.rows();
    TUserNodeData row = rows.row(m_row);
    int userId = 0, machineId = 0;
    QList<EmployeeRecordRow> stored;
    if (TryParseInteger(row.UserID, userId)
        && ReadEmployeeRecordRows(m_context.SystemConnectionString, userId,
                                  TryParseInteger(row.MachineID, machineId) ? machineId : 0, &stored, nullptr)
        && !stored.isEmpty()) {
        // The last row returned is taken as the newest, so this depends on the order in which
        // ReadEmployeeRecordRows delivers them.
        const EmployeeRecordRow& newest = stored.constLast();
        row.Template = newest.Template;
        row.Authority = QString::number(newest.Authority);
        row.Reject = QString::number(newest.Reject);
        row.TimeZone = QString::number(newest.TimeZone);
        rows.setRow(m_row, row);
    }
    // Runs even when nothing could be read: the form then returns to the list's values, and the
    // typed edits are gone either way.
    ShowRecord();
}

// Returns true when the record was stored, but also when the operator chose to reload it instead.
// Callers clear the changed state only after true, as this method itself sets fields and so may
// enable Save again.
bool TFormEditUser::SaveRecord(QString* errorText)
{
    // An empty text means stop without a message, for example after the operator answered No; the
    // callers show only text that isn't blank.
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    EmployeeListModel& rows = m_list.rows();
    if (m_row < 0 || m_row >= rows.count())
        return fail(QString());
    const TUserNodeData row = rows.row(m_row);
    int machineId = 0;
    if (!TryParseInteger(row.MachineID, machineId))
        machineId = 0;
    QString error;
    int userId = 0;
    if (!ReadIntegerInput(row.UserID, userId, &error))
        return fail(error);
    // Without a positive machine ID the save isn't tied to one machine, so the operator must agree
    // before anything is read from the fields or stored.
    if (machineId <= 0) {
        const QString question =
            QStringLiteral("Editing this template with will affect all Templates of the Employee ID \"")
            + QString::number(userId) + QLatin1Char('"') + QStringLiteral("\r\n") + QStringLiteral("Continue?");
        if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, question) != MsgResult::Yes)
            return fail(QString());
    }

    TUserNodeData stored = row;
    EmployeeRecordValues values;
    values.MachineID = machineId;
    stored.Name = bsSkinEditEmployeeName->text().trimmed();
    int newUserId = 0;
    if (!ReadIntegerInput(bsSkinEditUserID->text(), newUserId, &error))
        return fail(error);
    values.Template = bsSkinEditTemplate->text().trimmed();
    values.Authority = bsSkinComboBoxAuthority->currentIndex();
    if (!ReadIntegerInput(bsSkinEditReject->text(), values.Reject, &error)
        || !ReadIntegerInput(bsSkinEditTimeZone->text(), values.TimeZone, &error))
        return fail(error);
    // All input is checked before the first write, so a bad number or template leaves the
    // database, the names source and the list untouched.
    if (!ValidateTemplateText(values.Template, &error))
        return fail(error);
    values.UserID = userId;
    // When the list was already behind, no store is tried: m_storedRows was read after the other
    // save, so comparing with it would find no difference, although the form was filled with older
    // values.
    bool changedSince = m_listOlderThanStore;
    bool saved = false;
    if (changedSince)
        error = EmployeeRecordChangedText(userId);
    else
        saved = StoreEmployeeRecord(m_context.SystemConnectionString, values, &error,
                                    m_storedRowsKnown ? &m_storedRows : nullptr, &changedSince);
    if (changedSince) {
        // Another desk saved this record since it was read: the operator
        // chooses; nothing is overwritten unasked.
        switch (ShowMessage(MsgIcon::Warning, MsgButtons::YesNoCancel, error)) {
        // Reloading drops the operator's edits and counts as handled, so the caller clears the
        // changed state and carries on with its move or close.
        case MsgResult::Yes: reloadRecord(); return true;
        // Leaves out the rows to compare with, so the same values are now stored over the other
        // desk's save.
        case MsgResult::No: saved = StoreEmployeeRecord(m_context.SystemConnectionString, values, &error); break;
        default: return fail(QString()); // keep editing
        }
    }
    if (!saved)
        return fail(error);

    // The name is kept separately and saved second. If that fails, the record is already stored,
    // so the previous name goes back into the field and the list, the operator is warned, and the
    // save still counts as done.
    const SaveEmployeeNameResult name = m_names.SaveEmployeeName(QString::number(userId), stored.Name);
    if (!name.ok) {
        stored.Name = name.previous;
        bsSkinEditEmployeeName->setText(name.previous);
        ShowWarning(QStringLiteral("Template Successfully Modfied, But couldn't Modify Employee Name, Reason:\r\n")
                    + name.error);
    }
    stored.SortName = stored.Name;
    stored.UserID = QString::number(newUserId);
    stored.Template = values.Template;
    stored.Authority = QString::number(values.Authority);
    stored.Reject = QString::number(values.Reject);
    stored.TimeZone = QString::number(values.TimeZone);
    stored.MachineID = QString::number(machineId);
    rows.setRow(m_row, stored);
    bsSkinGroupBoxEmployee->setTitle(captionOf(stored));
    bsSkinEditTemplate->setText(values.Template);
    // Takes the rows just written as the new basis for comparison; otherwise a second save from
    // the same form would mistake the first one for a change by another desk.
    readStoredRows(stored);
    return true;
}

void TFormEditUser::bsSkinButtonApplyClick()
{
    QString error;
    if (SaveRecord(&error))
        setChangedButtonsEnabled(false);
    else if (!error.trimmed().isEmpty())
        ShowError(error);
}

// Returns whether the caller may leave the record. Answering No only clears the changed state and
// leaves the typed text in the fields, which suits callers that then show another record or close.
bool TFormEditUser::AskSaveChanges()
{
    if (!bsSkinButtonApply->isEnabled())
        return true;
    if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, QStringLiteral("Current Record Modified, Save Changes ?"))
        != MsgResult::Yes) {
        setChangedButtonsEnabled(false);
        return true;
    }
    QString error;
    if (SaveRecord(&error)) {
        setChangedButtonsEnabled(false);
        return true;
    }
    // A failed or cancelled save returns false, so the record stays open with Save still enabled.
    if (!error.trimmed().isEmpty())
        ShowError(error);
    return false;
}

// Settles unsaved edits before m_row changes, because SaveRecord writes to the row m_row points
// at. A target outside the list, such as -1 from Previous on row 0, leaves the current record in
// place.
void TFormEditUser::moveTo(int row)
{
    if (!AskSaveChanges())
        return;
    if (row < 0 || row >= m_list.rows().count())
        return;
    m_row = row;
    ShowRecord();
}

void TFormEditUser::bsSkinButtonFirstClick()
{
    moveTo(0);
}

void TFormEditUser::bsSkinButtonPreviousClick()
{
    moveTo(m_row - 1);
}

void TFormEditUser::bsSkinButtonNextClick()
{
    moveTo(m_row + 1);
}

void TFormEditUser::bsSkinButtonLastClick()
{
    moveTo(m_list.rows().count() - 1);
}

void TFormEditUser::bsSkinButtonCloseClick()
{
    if (AskSaveChanges())
        done(QDialog::Accepted);
}

// Refills the fields from the list row and closes without asking. Records saved earlier in the
// same session stay saved.
void TFormEditUser::bsSkinButtonCancelClick()
{
    ShowRecord();
    setChangedButtonsEnabled(false);
    done(QDialog::Rejected);
}

// Returns true when the key was used, so that it goes no further and QDialog doesn't act on it
// too. Enter with Ctrl held isn't taken here.
bool TFormEditUser::CheckKeyEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & Qt::ControlModifier)) {
        // Saves, and closes once nothing is left unsaved.
        if (bsSkinButtonApply->isEnabled())
            bsSkinButtonApplyClick();
        // Checked again because the save above may have failed. If so, Save is still enabled and
        // the form stays open; after a good save the close finds nothing to ask about.
        if (!bsSkinButtonApply->isEnabled())
            bsSkinButtonCloseClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (bsSkinButtonClose->isEnabled())
            bsSkinButtonCancelClick();
        else
            bsSkinButtonCloseClick();
        return true;
    }
    return false;
}

// Catches keys that reach the dialog itself, for example while a button has the focus, since only
// the fields carry the event filter.
void TFormEditUser::keyPressEvent(QKeyEvent* event)
{
    if (!CheckKeyEvent(event))
        QDialog::keyPressEvent(event);
}

bool TFormEditUser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && CheckKeyEvent(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Fills the form again when it appears, so it starts from the list's current values with Save
// disabled, ready for typing the name.
void TFormEditUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowRecord();
    bsSkinEditEmployeeName->setFocus();
}

// Blocks until the editor closes and does nothing for a row outside the list. The dialog result
// isn't needed, as SaveRecord has already updated the list for each record saved.
void OpenRecordEditor(EmployeeListView& list, int row, const AppContext& context, EmployeeNamesSource& names,
                      QWidget* parent)
{
    if (row < 0 || row >= list.rows().count())
        return;
    TFormEditUser editor(list, row, context, names, parent);
    editor.exec();
}

} // namespace tv
