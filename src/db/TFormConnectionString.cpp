/*
 * Edits a database connection string in two views kept in step: a page of fields for each
 * provider, and the raw string with its password masked. A field edit rebuilds the raw text from
 * connectionString(); a raw edit puts a masked password back and goes through
 * setConnectionString() into the fields. m_updating marks changes made by the code itself, so that
 * one view does not answer the other. A text that cannot be resolved is kept in m_unparsedText and
 * returned as it is until a field changes. The connection test and the final result both read
 * connectionString().
 */
#include "db/TFormConnectionString.h"

#include "base/DialogSeam.h"
#include "db/ConnectionString.h"
#include "db/DatabaseHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace tv {

namespace {
// rawEdited compares with this text to recognise an untouched mask, so it has to be the same text
// that MaskConnectionString puts in.
const QString maskedPassword = QStringLiteral("*****");

// The stack takes ownership of the page and numbers it by order of creation, so the order of the
// calls decides which provider a page belongs to.
QWidget* page(QStackedWidget* stack)
{
    auto* w = new QWidget(stack);
    stack->addWidget(w);
    return w;
}
} // namespace

TFormConnectionString::TFormConnectionString(const QString& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("System Database"));
    setObjectName(QStringLiteral("FormConnectionString"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    ComboProvider = new QComboBox(this);
    // The order of these entries has to match both the order of the pages and the values of
    // DatabaseProvider, because the index is used for the page and cast to and from the enum.
    // Index 1, for example, shows the page with host and port.
    ComboProvider->addItems({QStringLiteral("SQLite database file"), QStringLiteral("PostgreSQL server"),
                             QStringLiteral("ODBC data source")});
    top->addRow(QStringLiteral("Provider"), ComboProvider);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    {
        auto* form = new QFormLayout(page(m_pages));
        auto* row = new QHBoxLayout;
        // Created without a parent: the page becomes the parent once the row is added to its
        // layout.
        EditFile = new QLineEdit;
        ButtonBrowse = new QPushButton(QStringLiteral("Browse..."));
        row->addWidget(EditFile, 1);
        row->addWidget(ButtonBrowse);
        form->addRow(QStringLiteral("Database file"), row);
    }
    {
        auto* form = new QFormLayout(page(m_pages));
        EditHost = new QLineEdit;
        SpinPort = new QSpinBox;
        // The spin box clamps to this range, so a port of 0 set from a string would show as 1.
        SpinPort->setRange(1, 65535);
        SpinPort->setValue(5432);
        EditDatabase = new QLineEdit;
        EditUserName = new QLineEdit;
        EditPassword = new QLineEdit;
        EditPassword->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Host"), EditHost);
        form->addRow(QStringLiteral("Port"), SpinPort);
        form->addRow(QStringLiteral("Database"), EditDatabase);
        form->addRow(QStringLiteral("User name"), EditUserName);
        form->addRow(QStringLiteral("Password"), EditPassword);
    }
    {
        auto* form = new QFormLayout(page(m_pages));
        EditOdbc = new QLineEdit;
        EditOdbc->setPlaceholderText(QStringLiteral("DSN=...;UID=...;PWD=..."));
        form->addRow(QStringLiteral("ODBC connection"), EditOdbc);
    }
    layout->addWidget(m_pages);

    auto* raw = new QFormLayout;
    EditRaw = new QLineEdit(this);
    raw->addRow(QStringLiteral("Connection string"), EditRaw);
    layout->addLayout(raw);

    auto* testRow = new QHBoxLayout;
    ButtonTest = new QPushButton(QStringLiteral("&Test Connection"), this);
    LabelStatus = new QLabel(this);
    LabelStatus->setWordWrap(true);
    testRow->addWidget(ButtonTest);
    testRow->addWidget(LabelStatus, 1);
    layout->addLayout(testRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const std::pair<QWidget*, QString> names[] = {
        {ComboProvider, QStringLiteral("ComboProvider")}, {EditFile, QStringLiteral("EditFile")},
        {ButtonBrowse, QStringLiteral("ButtonBrowse")},   {EditHost, QStringLiteral("EditHost")},
        {SpinPort, QStringLiteral("SpinPort")},           {EditDatabase, QStringLiteral("EditDatabase")},
        {EditUserName, QStringLiteral("EditUserName")},   {EditPassword, QStringLiteral("EditPassword")},
        {EditOdbc, QStringLiteral("EditOdbc")},           {EditRaw, QStringLiteral("EditRaw")},
        {ButtonTest, QStringLiteral("ButtonTest")},       {LabelStatus, QStringLiteral("LabelStatus")},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);

    connect(ComboProvider, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // textEdited reports typing only, not setText, so filling the fields from code does not come
    // back through these connections. The spin box and combo signals below also fire on changes
    // made by code, and for those fieldsChanged relies on m_updating.
    for (QLineEdit* edit : {EditFile, EditHost, EditDatabase, EditUserName, EditPassword, EditOdbc})
        connect(edit, &QLineEdit::textEdited, this, &TFormConnectionString::fieldsChanged);
    connect(SpinPort, &QSpinBox::valueChanged, this, &TFormConnectionString::fieldsChanged);
    connect(ComboProvider, &QComboBox::currentIndexChanged, this, &TFormConnectionString::fieldsChanged);
    connect(EditRaw, &QLineEdit::textEdited, this, &TFormConnectionString::rawEdited);
    connect(ButtonTest, &QPushButton::clicked, this, &TFormConnectionString::testConnection);
    connect(ButtonBrowse, &QPushButton::clicked, this, &TFormConnectionString::browseFile);

    // Comes last because it writes to nearly all the widgets created above.
    setConnectionString(current);
    resize(520, sizeHint().height());
}

void TFormConnectionString::setConnectionString(const QString& text)
{
    // Setting the combo and the port below emits signals while the fields are only half filled;
    // the flag keeps fieldsChanged from building a string out of that mixture.
    m_updating = true;
    const std::optional<ConnectionTarget> target = ResolveConnectionString(text);
    if (target) {
        // clear() leaves a null string, and connectionString() tests for null rather than empty to
        // decide whether the fields count.
        m_unparsedText.clear();
        m_target = *target;
        ComboProvider->setCurrentIndex(static_cast<int>(target->provider));
        EditFile->setText(target->fileName);
        EditHost->setText(target->host);
        SpinPort->setValue(target->port);
        EditDatabase->setText(target->database);
        EditUserName->setText(target->userName);
        EditPassword->setText(target->password);
        EditOdbc->setText(target->odbcConnectionString);
    } else {
        // The fields and m_target keep their earlier values, so the password is still there for
        // rawEdited to restore while the text is being typed.
        m_unparsedText = text;
    }
    // Sets the page even when the combo's index stayed the same and therefore gave no signal.
    m_pages->setCurrentIndex(ComboProvider->currentIndex());
    EditRaw->setText(MaskConnectionString(text));
    m_updating = false;
}

QString TFormConnectionString::connectionString() const
{
    if (!m_unparsedText.isNull())
        return m_unparsedText;
    // Starting from the last resolved target carries over the values that have no field; the lines
    // below then overwrite the rest. The texts are trimmed except the password, where a space may
    // be part of it.
    ConnectionTarget target = m_target;
    target.provider = static_cast<DatabaseProvider>(ComboProvider->currentIndex());
    target.fileName = EditFile->text().trimmed();
    target.host = EditHost->text().trimmed();
    target.port = SpinPort->value();
    target.database = EditDatabase->text().trimmed();
    target.userName = EditUserName->text().trimmed();
    target.password = EditPassword->text();
    target.odbcConnectionString = EditOdbc->text().trimmed();
    return FormatConnectionTarget(target);
}

void TFormConnectionString::fieldsChanged()
{
    if (m_updating)
        return;
    // Has to go before connectionString() is called below, which would otherwise return the
    // unresolved text and ignore the field just edited.
    m_unparsedText = QString();
    m_updating = true;
    EditRaw->setText(MaskConnectionString(connectionString()));
    m_updating = false;
}

void TFormConnectionString::rawEdited(const QString& text)
{
    if (m_updating)
        return;
    // The raw string is shown masked: a masked password stands for the one in the fields.
    QString typed = text;
    // With abc in the password field, an item Pwd=***** becomes Pwd=abc before the string is
    // resolved. This must happen before setConnectionString, which overwrites that field. A text
    // that does not parse is passed on as typed.
    if (const auto items = ParseConnectionString(text)) {
        ConnectionStringItems restored = *items;
        for (auto& item : restored) {
            const QString key = item.first.trimmed().toLower();
            if ((key == QLatin1String("password") || key == QLatin1String("pwd")) && item.second == maskedPassword)
                item.second = EditPassword->text();
        }
        typed = FormatConnectionString(restored);
    }
    // setConnectionString rewrites the raw field in its masked form and moves the cursor. The
    // typed text and the cursor position are put back afterwards, so that the operator can go on
    // typing in the middle of the string.
    const int cursor = EditRaw->cursorPosition();
    setConnectionString(typed);
    EditRaw->setText(text);
    EditRaw->setCursorPosition(cursor);
}

void TFormConnectionString::browseFile()
{
    FileDialogRequest request;
    request.title = QStringLiteral("System database file");
    request.filter = QStringLiteral("SQLite database (*.db)|*.db|All files (*)|*");
    request.fileName = EditFile->text();
    if (const std::optional<QString> chosen = Dialogs().openFile(request)) {
        // setText does not emit textEdited, so the raw string has to be brought up to date by
        // hand.
        EditFile->setText(*chosen);
        fieldsChanged();
    }
}

bool TFormConnectionString::testConnection()
{
    QString error;
    LabelStatus->setText(QStringLiteral("Testing ..."));
    // Lets the label show its text before the test, which runs in this thread and holds up
    // painting until it returns.
    QApplication::processEvents();
    const bool ok = TestConnection(connectionString(), &error);
    LabelStatus->setText(ok ? QStringLiteral("Connection succeeded.") : error);
    return ok;
}

std::optional<QString> EditConnectionString(QWidget* owner, const QString& current)
{
    TFormConnectionString editor(current, owner);
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    // Closing the dialog only hides it, so its fields can still be read here.
    const QString chosen = editor.connectionString();
    if (SameConnectionString(chosen, current))
        return std::nullopt;
    return chosen;
}

} // namespace tv
