/*
 * Builds and runs the settings page with its two tabs, general options and the source of employee
 * names. Loading copies the settings row and the settings file's update flag into the controls;
 * saving writes the row back and passes the insert permissions on to the names source. The real
 * connection string is held in m_employeesSource, while the edit shows only its masked form, so
 * code that needs the string must use the field. Edits are reported to the main frame through
 * markChanged, which stays silent while loading fills the controls.
 */
#include "templates/SystemSettingsPage.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "crypto/DeskSettings.h"
#include "db/ConnectionString.h"
#include "db/FirstRow.h"
#include "db/SqlSession.h"
#include "db/TFormConnectionString.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/NamesSourceAccess.h"
#include "templates/SpreadsheetSource.h"
#include "ui/DeskFrame.h"
#include "ui/Named.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

const char* const kSettingsEmpty = "System Settings table is empty!";
const char* const kTooLong = "Length of Connection String exceeds 255!";
const char* const kSucceeded = "Connection Succeeded!";
const char* const kSucceededSave = "Connection Succeeded!\r\nSave Changes?";
constexpr int kMaxConnectionStringLength = 255;

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

SystemSettingsPage::SystemSettingsPage(DeskFrame& frame, EmployeeNamesSource& names, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_names(names)
{
    setObjectName(QStringLiteral("SystemSettingsPage"));
    // The editor is reached through a replaceable function, so the page can run with another one
    // in its place. It gets the full connection string, not the masked text.
    editConnectionString = [](QWidget* owner, const QString& current) { return EditConnectionString(owner, current); };

    auto* layout = new QVBoxLayout(this);
    bsSkinPageControlSettings = named(new QTabWidget(this), "bsSkinPageControlSettings");
    layout->addWidget(bsSkinPageControlSettings, 1);
    buildGeneralTab();
    buildSourceTab();

    auto* bottom = new QHBoxLayout;
    LabelStatus = named(new QLabel(this), "LabelStatus");
    ButtonSave = named(new QPushButton(QStringLiteral("&Save"), this), "bsSkinButtonSave2");
    ButtonDiscard = named(new QPushButton(QStringLiteral("&Discard"), this), "bsSkinButtonDisacard2");
    // Both buttons must start disabled: hasUnsavedChanges reads the state of the Save button, so
    // an enabled one would count as pending edits.
    ButtonSave->setEnabled(false);
    ButtonDiscard->setEnabled(false);
    bottom->addWidget(LabelStatus, 1);
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonDiscard);
    layout->addLayout(bottom);

    // Matches the initial choice of "Use the same Database". It has to follow buildSourceTab,
    // which creates the widgets it switches.
    setExternalControlsEnabled(false);
}

void SystemSettingsPage::buildGeneralTab()
{
    TabGeneral = named(new QWidget, "TabGeneral");
    auto* layout = new QVBoxLayout(TabGeneral);
    bsSkinCheckBoxAllowAppendNames = named(new QCheckBox(QStringLiteral("Allow Insert New Employee Names"), TabGeneral),
                                           "bsSkinCheckBoxAllowAppendNames");
    bsSkinCheckBoxAllowAppendNamesExt =
        named(new QCheckBox(QStringLiteral("Allow Insert New Employee Names (for External Database) "), TabGeneral),
              "bsSkinCheckBoxAllowAppendNamesExt");
    bsSkinCheckBoxAutoUpdate =
        named(new QCheckBox(QStringLiteral("Auto Check for Online Updates (Recommended)"), TabGeneral),
              "bsSkinCheckBoxAutoUpdate");
    layout->addWidget(bsSkinCheckBoxAllowAppendNames);
    layout->addWidget(bsSkinCheckBoxAllowAppendNamesExt);
    layout->addWidget(bsSkinCheckBoxAutoUpdate);
    layout->addStretch(1);
    bsSkinPageControlSettings->addTab(TabGeneral, QStringLiteral("General "));

    // The toggled signal also fires when code calls setChecked, so loading reaches these handlers
    // too; markChanged filters those calls out.
    for (QCheckBox* box : {bsSkinCheckBoxAllowAppendNames, bsSkinCheckBoxAllowAppendNamesExt})
        connect(box, &QCheckBox::toggled, this, [this] { markChanged(); });
    // The check box is the settings file's value: the main window's save writes it.
    connect(bsSkinCheckBoxAutoUpdate, &QCheckBox::toggled, this, [this](bool checked) {
        // While the page is being filled the value comes from these same settings, so there is
        // nothing to write back and no edit to report.
        if (m_filling)
            return;
        m_frame.settings().AutoCheckUpdates = checked;
        markChanged();
    });
}

void SystemSettingsPage::buildSourceTab()
{
    TabNamesSource = named(new QWidget, "TabNamesSource");
    auto* layout = new QVBoxLayout(TabNamesSource);
    bsSkinStdLabelConfigureSource =
        named(new QLabel(QStringLiteral("Configure Database Source of \"Employee Names\""), TabNamesSource),
              "bsSkinStdLabelConfigureSource");
    bsSkinCheckRadioBoxUseNames = named(
        new QRadioButton(QStringLiteral("Use External Database as the source of \"Employee Names\""), TabNamesSource),
        "bsSkinCheckRadioBoxUseNames");
    bsSkinCheckRadioBoxDoNotUseNames = named(new QRadioButton(QStringLiteral("Use the same Database "), TabNamesSource),
                                             "bsSkinCheckRadioBoxDoNotUseNames");
    bsSkinCheckRadioBoxDoNotUseNames->setChecked(true);
    layout->addWidget(bsSkinStdLabelConfigureSource);
    layout->addWidget(bsSkinCheckRadioBoxUseNames);
    layout->addWidget(bsSkinCheckRadioBoxDoNotUseNames);

    auto* sourceRow = new QHBoxLayout;
    bsSkinEditEmployeesSource = named(new QLineEdit(TabNamesSource), "bsSkinEditEmployeesSource");
    // Read-only because it shows masked text. Anything typed here would never reach
    // m_employeesSource, which is what gets tested and saved.
    bsSkinEditEmployeesSource->setReadOnly(true);
    bsSkinButtonChangeEmployeesDataSource = named(new QPushButton(QStringLiteral("Change Source"), TabNamesSource),
                                                  "bsSkinButtonChangeEmployeesDataSource");
    bsSkinButtonExcelSource =
        named(new QPushButton(QStringLiteral(" Excel Source"), TabNamesSource), "bsSkinButtonExcelSource");
    bsSkinButtonTestConnection =
        named(new QPushButton(QStringLiteral("Test"), TabNamesSource), "bsSkinButtonTestConnection");
    sourceRow->addWidget(bsSkinEditEmployeesSource, 1);
    sourceRow->addWidget(bsSkinButtonChangeEmployeesDataSource);
    sourceRow->addWidget(bsSkinButtonExcelSource);
    sourceRow->addWidget(bsSkinButtonTestConnection);
    layout->addLayout(sourceRow);

    bsSkinGroupBoxMapping =
        named(new QGroupBox(QStringLiteral("Table Name and Fields Mapping "), TabNamesSource), "bsSkinGroupBoxMapping");
    auto* grid = new QGridLayout(bsSkinGroupBoxMapping);
    // Creates one label and edit pair, puts it in the given grid row and stores both pointers in
    // the page's fields through the last two arguments. The capture by reference is used only
    // during this function; the connected handler captures just the page, so it may outlive the
    // call.
    const auto addField = [&](int row, const char* caption, const char* labelName, const char* editName, QLabel** label,
                              QLineEdit** edit) {
        *label = named(new QLabel(QString::fromLatin1(caption), bsSkinGroupBoxMapping), labelName);
        *edit = named(new QLineEdit(bsSkinGroupBoxMapping), editName);
        (*label)->setBuddy(*edit);
        grid->addWidget(*label, row, 0);
        grid->addWidget(*edit, row, 1);
        // This signal also fires for setText, so filling in the workbook preset marks the page as
        // changed whenever it alters one of these texts.
        connect(*edit, &QLineEdit::textChanged, this, [this] { markChanged(); });
    };
    addField(0, "Table Name", "bsSkinStdLabelNamesTable", "bsSkinEditNamesTable", &bsSkinStdLabelNamesTable,
             &bsSkinEditNamesTable);
    addField(1, "Field of Employee Full Name", "bsSkinStdLabelFieldFullName", "bsSkinEditFieldFullName",
             &bsSkinStdLabelFieldFullName, &bsSkinEditFieldFullName);
    addField(2, "Field of Employee ID", "bsSkinStdLabelFieldUserID", "bsSkinEditFieldUserID",
             &bsSkinStdLabelFieldUserID, &bsSkinEditFieldUserID);
    bsSkinButtonTestPunchesTable =
        named(new QPushButton(QStringLiteral("Test"), bsSkinGroupBoxMapping), "bsSkinButtonTestPunchesTable");
    grid->addWidget(bsSkinButtonTestPunchesTable, 3, 1, Qt::AlignRight);
    layout->addWidget(bsSkinGroupBoxMapping);
    layout->addStretch(1);
    bsSkinPageControlSettings->addTab(TabNamesSource, QStringLiteral("Source of Employee Names"));

    // The clicked signal comes from the operator only, so setChecked during loading does not run
    // the handler. Switching from one button to the other also runs it once, where toggled would
    // fire for both.
    for (QRadioButton* radio : {bsSkinCheckRadioBoxUseNames, bsSkinCheckRadioBoxDoNotUseNames})
        connect(radio, &QRadioButton::clicked, this, [this] { bsSkinCheckRadioBoxDoNotUseNamesClick(); });
    connect(bsSkinButtonChangeEmployeesDataSource, &QPushButton::clicked, this,
            [this] { bsSkinButtonChangeEmployeesDataSourceClick(); });
    connect(bsSkinButtonExcelSource, &QPushButton::clicked, this, [this] { bsSkinButtonExcelSourceClick(); });
    // Both test buttons share one handler: false tries the connection alone, true also queries the
    // table and fields entered below.
    connect(bsSkinButtonTestConnection, &QPushButton::clicked, this,
            [this] { bsSkinButtonTestPunchesTableClick(false); });
    connect(bsSkinButtonTestPunchesTable, &QPushButton::clicked, this,
            [this] { bsSkinButtonTestPunchesTableClick(true); });
}

// The database values are first read into local variables, so a failure returns before any control
// or m_employeesSource has changed. The settings are read again first, as the update check box is
// filled from them.
bool SystemSettingsPage::LoadSystemSettingsPage(QString* errorText)
{
    m_frame.ReadSettings();
    // The guard clears the flag on each way out, early failures included. If it stayed set,
    // markChanged would ignore later edits and they could not be saved.
    struct Filling {
        bool& flag;
        explicit Filling(bool& f) : flag(f) { flag = true; }
        ~Filling() { flag = false; }
    } filling(m_filling);

    QString source, table, idField, nameField;
    bool external = false, allowNames = false, allowExt = false;
    {
        // The inner block ends the session's life before the controls are filled.
        SqlSession session(m_frame.context().SystemConnectionString);
        if (!session.isOpen())
            return fail(errorText, session.errorText());
        SqlResult row =
            FirstRow(session, QStringLiteral("SystemSettings"), RowKeyKind::IdColumn).select(QStringLiteral("*"));
        if (!row.ok())
            return fail(errorText, row.errorText());
        if (row.next()) {
            source = row.text(QStringLiteral("EmployeesSource"));
            table = row.text(QStringLiteral("NamesTable"));
            idField = row.text(QStringLiteral("Field_UserID"));
            nameField = row.text(QStringLiteral("Field_FullName"));
            // Only the value 1 switches an option on; any other number reads as off.
            external = row.integer(QStringLiteral("UseEmployeesSource")) == 1;
            allowNames = row.integer(QStringLiteral("AllowAppendNames")) == 1;
            allowExt = row.integer(QStringLiteral("AllowAppendNamesExt")) == 1;
        } else {
            // An empty table gets its row here, with the external source switched off, because
            // saving refuses to work without one. The finished query is released before the insert
            // uses the same session. The page then shows empty texts and cleared options.
            row.release();
            SqlResult added =
                session.exec(QStringLiteral("INSERT INTO SystemSettings (UseEmployeesSource) VALUES (?)"), {0});
            if (!added.ok())
                return fail(errorText, added.errorText());
        }
    }
    m_employeesSource = source;
    bsSkinEditEmployeesSource->setText(MaskConnectionString(source));
    bsSkinEditNamesTable->setText(table);
    bsSkinEditFieldUserID->setText(idField);
    bsSkinEditFieldFullName->setText(nameField);
    (external ? bsSkinCheckRadioBoxUseNames : bsSkinCheckRadioBoxDoNotUseNames)->setChecked(true);
    // Set directly because setChecked does not emit clicked, so the handler that normally does
    // this has not run.
    setExternalControlsEnabled(external);
    // The names source follows the stored permissions as soon as the page is loaded, without
    // waiting for a save.
    m_names.setAllowInsert(allowNames, allowExt);
    bsSkinCheckBoxAllowAppendNames->setChecked(allowNames);
    bsSkinCheckBoxAllowAppendNamesExt->setChecked(allowExt);
    bsSkinCheckBoxAutoUpdate->setChecked(m_frame.settings().AutoCheckUpdates);
    if (errorText)
        errorText->clear();
    return true;
}

bool SystemSettingsPage::SaveSystemSettings(QString* errorText)
{
    SqlSession session(m_frame.context().SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    FirstRow settingsRow(session, QStringLiteral("SystemSettings"), RowKeyKind::IdColumn);
    {
        // An update of an empty table would change nothing and report no error, so the row's
        // existence is checked first. The block destroys the query result before the update
        // starts.
        SqlResult row = settingsRow.select(QStringLiteral("*"));
        if (!row.ok())
            return fail(errorText, row.errorText());
        if (!row.next())
            return fail(errorText, QString::fromLatin1(kSettingsEmpty));
    }
    const bool allowNames = bsSkinCheckBoxAllowAppendNames->isChecked();
    const bool allowExt = bsSkinCheckBoxAllowAppendNamesExt->isChecked();
    // The seven values are bound by position and must keep the order of the column list. The
    // source comes from m_employeesSource, since saving the edit's masked text would destroy the
    // stored connection string.
    SqlResult written = settingsRow.update(
        QStringLiteral("EmployeesSource=?, NamesTable=?, Field_UserID=?, Field_FullName=?, UseEmployeesSource=?, "
                       "AllowAppendNames=?, AllowAppendNamesExt=?"),
        {m_employeesSource, bsSkinEditNamesTable->text(), bsSkinEditFieldUserID->text(),
         bsSkinEditFieldFullName->text(), bsSkinCheckRadioBoxUseNames->isChecked() ? 1 : 0, allowNames ? 1 : 0,
         allowExt ? 1 : 0});
    if (!written.ok())
        return fail(errorText, written.errorText());
    // Passed on only after the write succeeded, so a failed save leaves the names source with its
    // previous permissions.
    m_names.setAllowInsert(allowNames, allowExt);
    if (errorText)
        errorText->clear();
    return true;
}

void SystemSettingsPage::bsSkinCheckRadioBoxDoNotUseNamesClick()
{
    // Both radio buttons lead here, so the state is read from the external one instead of being
    // assumed from the button clicked.
    setExternalControlsEnabled(bsSkinCheckRadioBoxUseNames->isChecked());
    markChanged();
}

void SystemSettingsPage::bsSkinButtonChangeEmployeesDataSourceClick()
{
    const std::optional<QString> edited = editConnectionString(this, m_employeesSource);
    // A cancelled dialog and an unchanged string both end here, without a connection test and
    // without marking the page as changed.
    if (!edited || *edited == m_employeesSource)
        return;
    // A string of 255 characters passes and one of 256 is refused. The check comes before the
    // connection test, so a string that is too long is never tried.
    if (edited->size() > kMaxConnectionStringLength) {
        ShowError(QString::fromLatin1(kTooLong));
        return;
    }
    QString error;
    // The new source is adopted only when it can be opened; otherwise the page keeps the old one
    // and the operator sees the reason.
    if (!TestNamesConnection(*edited, &error)) {
        ShowWarning(connectionWarning(*edited, error));
        return;
    }
    setEmployeesSource(*edited);
}

void SystemSettingsPage::bsSkinButtonExcelSourceClick()
{
    // A configured default source takes the place of the workbook preset, but the table and field
    // names below are the preset's in both cases. The source is not tested at this point.
    const QString preset = m_frame.context().DefaultNamesSource.isEmpty()
                               ? ExcelPresetConnectionString(m_frame.context().DataFolder)
                               : m_frame.context().DefaultNamesSource;
    setEmployeesSource(preset);
    bsSkinEditNamesTable->setText(QString::fromLatin1(ExcelPresetTable));
    bsSkinEditFieldUserID->setText(QString::fromLatin1(ExcelPresetIDField));
    bsSkinEditFieldFullName->setText(QString::fromLatin1(ExcelPresetNameField));
}

void SystemSettingsPage::bsSkinButtonTestPunchesTableClick(bool queryTest)
{
    QString error;
    // Both tests use what the page holds now, not what is stored, so a new source or mapping can
    // be tried before it is saved.
    const bool connected = queryTest
                               ? TestNamesQuery(m_employeesSource, bsSkinEditNamesTable->text(),
                                                bsSkinEditFieldUserID->text(), bsSkinEditFieldFullName->text(), &error)
                               : TestNamesConnection(m_employeesSource, &error);
    if (!connected) {
        ShowWarning(connectionWarning(m_employeesSource, error));
        return;
    }
    // Saving is offered only after the full query test, when the mapping is known to work too. The
    // question already reports the success, so answering No ends without a second message.
    if (queryTest && hasUnsavedChanges()) {
        if (ShowMessage(MsgIcon::Information, MsgButtons::YesNo, QString::fromLatin1(kSucceededSave))
            == MsgResult::Yes) {
            QString saveError;
            // The data is marked as saved only when the save succeeded; after a failure the edits
            // stay pending and the error is shown.
            if (m_frame.SavePage(&saveError))
                m_frame.MarkDataSaved();
            else
                ShowError(saveError);
        }
        return;
    }
    ShowInformation(QString::fromLatin1(kSucceeded));
}

void SystemSettingsPage::setExternalControlsEnabled(bool enabled)
{
    // The two radio buttons are left out, so the operator can always switch back to the external
    // source. The mapping group box is not listed either; its labels, edits and button are
    // switched one by one.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             bsSkinEditEmployeesSource, bsSkinButtonChangeEmployeesDataSource, bsSkinButtonExcelSource,
             bsSkinButtonTestConnection, bsSkinButtonTestPunchesTable, bsSkinStdLabelNamesTable, bsSkinEditNamesTable,
             bsSkinStdLabelFieldFullName, bsSkinEditFieldFullName, bsSkinStdLabelFieldUserID, bsSkinEditFieldUserID,
             bsSkinStdLabelConfigureSource})
        widget->setEnabled(enabled);
}

void SystemSettingsPage::setEmployeesSource(const QString& connectionString)
{
    // The comparison must come before the assignment, after which the two would always be equal.
    // Setting the same string again refreshes the text but does not count as an edit.
    const bool changed = connectionString != m_employeesSource;
    m_employeesSource = connectionString;
    bsSkinEditEmployeesSource->setText(MaskConnectionString(connectionString));
    if (changed)
        markChanged();
}

void SystemSettingsPage::markChanged()
{
    // Loading sets texts and check boxes whose signals all end up here; without the flag, a
    // freshly loaded page would look edited.
    if (!m_filling)
        m_frame.MarkDataChanged();
}

bool SystemSettingsPage::hasUnsavedChanges() const
{
    // The main window enables "&Save" exactly while the page holds unsaved changes.
    return ButtonSave->isEnabled();
}

QString SystemSettingsPage::connectionWarning(const QString& connectionString, const QString& errorText)
{
    // The string goes through MaskConnectionString because the warning is shown on screen. The
    // error text is appended unchanged.
    return QStringLiteral("Failed to open Connection String \"") + MaskConnectionString(connectionString)
           + QStringLiteral("\" !") + QStringLiteral("\r\n") + QStringLiteral("Error Message: ") + errorText;
}

} // namespace tv
