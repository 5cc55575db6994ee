#include "operations/TFormProgress.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/TextDateHelpers.h"
#include "base/WaitProcessingMessages.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "operations/MachineTreeIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace tv {

namespace {

const QString kInterrupted = QStringLiteral("Interrupted by the user!");

QIcon stateIcon(int image)
{
    static const QColor colours[] = {QColor(0x1E, 0x6F, 0xD9), QColor(0x2E, 0xA0, 0x43), QColor(0xD0, 0x30, 0x30),
                                     QColor(0xE8, 0x9A, 0x1C), QColor(0xA0, 0xA0, 0xA0)};
    if (image < 0 || image > nsPending)
        return QIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colours[image].darker(140));
    painter.setBrush(colours[image]);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    painter.setPen(QPen(Qt::white, 1.6));
    switch (image) {
    case nsWorking:
        painter.drawLine(QPointF(6, 5.5), QPointF(10.5, 8));
        painter.drawLine(QPointF(10.5, 8), QPointF(6, 10.5));
        break;
    case nsSucceeded:
        painter.drawLine(QPointF(5, 8), QPointF(7.2, 10.5));
        painter.drawLine(QPointF(7.2, 10.5), QPointF(11, 5.5));
        break;
    case nsFailed:
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case nsPartial: painter.drawLine(QPointF(5, 8), QPointF(11, 8)); break;
    default: break;
    }
    return QIcon(pixmap);
}

} // namespace

TFormProgress::TFormProgress(TDM_Functions& functions, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_functions(functions)
{
    setObjectName(QStringLiteral("FormProgress"));
    resize(640, 400);

    bsSkinGroupBoxMain = new QGroupBox(QStringLiteral("Selected Machine(s)"), this);
    bsSkinGroupBoxMain->setObjectName(QStringLiteral("bsSkinGroupBoxMain"));
    VSTMachines = new QTreeWidget(bsSkinGroupBoxMain);
    VSTMachines->setObjectName(QStringLiteral("VSTMachines"));
    VSTMachines->setColumnCount(ColumnCount);
    VSTMachines->setHeaderLabels({QStringLiteral("Machine"), QString(), QStringLiteral("Result")});
    VSTMachines->setRootIsDecorated(false);
    VSTMachines->setSelectionMode(QAbstractItemView::SingleSelection);
    VSTMachines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VSTMachines->header()->setStretchLastSection(true);
    VSTMachines->setColumnWidth(ColMachine, 220);
    VSTMachines->setColumnWidth(ColState, 28);
    auto* groupLayout = new QVBoxLayout(bsSkinGroupBoxMain);
    groupLayout->addWidget(VSTMachines);

    bsSkinButtonClose = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButtonClose->setObjectName(QStringLiteral("bsSkinButtonClose"));
    bsSkinButtonClose->setAutoDefault(false);
    auto* rightPanel = new QVBoxLayout;
    rightPanel->addWidget(bsSkinButtonClose);
    rightPanel->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(bsSkinGroupBoxMain, 1);
    body->addLayout(rightPanel);

    bsSkinStatusBar1 = new QStatusBar(this);
    bsSkinStatusBar1->setObjectName(QStringLiteral("bsSkinStatusBar1"));
    bsSkinStatusBar1->setSizeGripEnabled(false);
    bsSkinStatusPanel1 = new QLabel(bsSkinStatusBar1);
    bsSkinStatusPanel1->setObjectName(QStringLiteral("bsSkinStatusPanel1"));
    bsSkinGauge1 = new QProgressBar(bsSkinStatusBar1);
    bsSkinGauge1->setObjectName(QStringLiteral("bsSkinGauge1"));
    bsSkinGauge1->setMaximumWidth(160);
    bsSkinStatusBar1->addWidget(bsSkinStatusPanel1, 1);
    bsSkinStatusBar1->addPermanentWidget(bsSkinGauge1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(bsSkinStatusBar1);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(500);
    TimerStart->setSingleShot(false);

    connect(bsSkinButtonClose, &QPushButton::clicked, this, &TFormProgress::bsSkinButtonCloseClick);
    connect(TimerStart, &QTimer::timeout, this, &TFormProgress::TimerStartTimer);
    FormCreate();
}

void TFormProgress::FormCreate() {}

void TFormProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TFormProgress::FormShow()
{
    Rows.clear();
    VSTMachines->clear();
    SqlSession db(m_functions.Context().SystemConnectionString);
    for (const QString& entry : MachineList) {
        int id = 0;
        if (!TryParseInteger(entry, id) || !db.isOpen())
            continue;
        SqlResult machine = db.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {id});
        if (!machine.ok() || !machine.next())
            continue;
        TNodeLog row;
        row.Caption = machine.text(QStringLiteral("Name"));
        row.IDText = machine.text(QStringLiteral("ID"));
        row.MachineID = row.IDText;
        row.NameCopy = row.Caption;
        row.Pending = true;
        if (machine.next())
            continue; // exactly one row required
        Rows << row;
        auto* item = new QTreeWidgetItem(VSTMachines);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        RefreshRow(int(Rows.size()) - 1);
    }
    bsSkinGauge1->setMinimum(0);
    bsSkinGauge1->setMaximum(int(Rows.size()));
    bsSkinGauge1->setValue(0);
    TimerStart->start();
}

QString TFormProgress::VSTMachinesGetText(int row, int column) const
{
    if (row < 0 || row >= Rows.size())
        return QString();
    const TNodeLog& node = Rows.at(row);
    switch (column) {
    case ColMachine: return node.Caption + QStringLiteral("  (") + node.IDText + QLatin1Char(')');
    case ColResult: return node.ResultText;
    default: return QString();
    }
}

int TFormProgress::VSTMachinesGetImageIndexEx(int row, int column) const
{
    if (row < 0 || row >= Rows.size())
        return -1;
    if (column == ColMachine)
        return Rows.at(row).Kind == 0 ? 0 : -1;
    if (column == ColState)
        return NodeStateImage(Rows.at(row));
    return -1;
}

bool TFormProgress::VSTMachinesEditing(int, int) const
{
    return false;
}

void TFormProgress::RefreshRow(int row)
{
    QTreeWidgetItem* item = VSTMachines->topLevelItem(row);
    if (!item)
        return;
    for (int column = 0; column < ColumnCount; ++column)
        item->setText(column, VSTMachinesGetText(row, column));
    item->setIcon(ColMachine, VSTMachinesGetImageIndexEx(row, ColMachine) == 0
                                  ? MachineTreeIcon(MachineTreeImage::Machine)
                                  : QIcon());
    item->setIcon(ColState, stateIcon(VSTMachinesGetImageIndexEx(row, ColState)));
    item->setToolTip(ColResult, Rows.at(row).ResultText);
}

void TFormProgress::RefreshList()
{
    for (int row = 0; row < Rows.size(); ++row)
        RefreshRow(row);
    VSTMachines->viewport()->update();
}

void TFormProgress::TimerStartTimer()
{
    TimerStart->stop();
    bsSkinButtonClose->setEnabled(true);
    bsSkinStatusPanel1->clear();
    VSTMachines->setFocus();
    m_stopRequested = false;
    m_running = true;

    QString loopText;
    bool completed = false;
    try {
        completed = RunMachineLoop(loopText);
    } catch (const std::exception& e) {
        loopText = QString::fromUtf8(e.what());
        completed = false;
    }
    bsSkinGauge1->setValue(bsSkinGauge1->maximum());
    Summary = completed ? QString::asprintf("Done, Total: %d , Errors: %d", Total, Errors)
                        : QStringLiteral("%1, Total: %2 , Errors: %3").arg(loopText).arg(Total).arg(Errors);
    bsSkinStatusPanel1->setText(Summary);
    bsSkinButtonClose->setText(QStringLiteral("Done"));
    m_running = false;
    m_finished = true;
    if (m_closing || (!completed && CloseWhenStopped))
        CloseWindow();
}

bool TFormProgress::AskStop(const QString& question)
{
    if (Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo, question) == MsgResult::Yes)
        return true;
    m_stopRequested = false;
    return false;
}

bool TFormProgress::RunMachineLoop(QString& loopText)
{
    for (int i = 0; i < Rows.size(); ++i) {
        CurrentRow = i;
        if (m_closing) {
            loopText = kInterrupted;
            return false;
        }
        if (m_stopRequested && AskStop(QStringLiteral("Stop Processing Machines?"))) {
            loopText = kInterrupted;
            return false;
        }
        ++Total;
        VSTMachines->setFocus();
        VSTMachines->setCurrentItem(VSTMachines->topLevelItem(i));
        bsSkinStatusPanel1->setText(QStringLiteral("Working on Machine: ") + Rows[i].Caption
                                    + QStringLiteral(", Please wait ..."));
        Rows[i].Working = true;
        RefreshRow(i);

        QString resultText;
        const int machineId = Rows[i].MachineID.toInt();
        if (!m_functions.OpenMachineSession(machineId, resultText)) {
            SetSucceeded(Rows[i], false);
        } else if (HasMachineWork(Operation)) {
            RefreshList();
            WaitProcessingMessages(PauseMs);
            try {
                RunMachineWork(Rows[i], machineId, resultText);
            } catch (const std::exception& e) {
                resultText = QString::fromUtf8(e.what());
                SetSucceeded(Rows[i], false);
            }
        }
        bsSkinGauge1->setValue(bsSkinGauge1->value() + 1);
        Rows[i].ResultText = resultText;
        Rows[i].Working = false;
        Rows[i].Pending = false;
        m_functions.CloseMachineSession();
        RefreshList();
        QCoreApplication::processEvents();
    }
    return !m_stopRequested;
}

void TFormProgress::SetSucceeded(TNodeLog& row, bool ok)
{
    row.Succeeded = ok;
    row.Failed = !ok;
    if (!ok)
        ++Errors;
}

void TFormProgress::RunMachineWork(TNodeLog& row, int machineId, QString& resultText)
{
    TDM_Functions& f = m_functions;
    const auto userProgress = [this](int phase, int source, int user, const QString& name, int index, int count,
                                     bool& stop) { UserProgress(phase, source, user, name, index, count, stop); };
    int failures = 0;
    uint16_t logs = 0, logCap = 0, enrolled = 0, cap = 0;
    switch (Operation) {
    case opSyncDateTime: SetSucceeded(row, f.SyncDateTime(machineId, resultText)); break;
    case opTestConnection: SetSucceeded(row, f.TestMachineConnection(machineId, false, resultText)); break;
    case opTestConnectionBeep: SetSucceeded(row, f.TestMachineConnection(machineId, true, resultText)); break;
    case opBackupAllTemplates: {
        const bool ok = f.BackupAllTemplates(
            machineId,
            [this](int bank, int users, int kb, int perBank, bool& stop) {
                DownloadProgress(bank, users, kb, perBank, stop);
            },
            resultText);
        SetSucceeded(row, ok);
        if (ok) {
            const QDateTime now = QDateTime::currentDateTime();
            ExecuteSql(m_functions.Context().SystemConnectionString,
                       QStringLiteral("UPDATE Machine SET NeverDownloaded=0, LastDownloadDate=?, LastDownloadTime=? "
                                      "WHERE ID=?"),
                       {FormatDateText(now.date()), FormatTimeText(now.time()), machineId});
        }
        break;
    }
    case opGetMachineInformation:
        SetSucceeded(row, f.UpdateMachineInformation(machineId, logs, logCap, enrolled, cap, resultText));
        break;
    case opClearAllUserMessages: SetSucceeded(row, f.ClearAllUserMessages(machineId, resultText)); break;
    case opDeleteAllUserTemplates: {
        const bool ok = f.ClearAllUsers(machineId, resultText);
        SetSucceeded(row, ok);
        if (ok)
            ExecuteSql(m_functions.Context().SystemConnectionString,
                       QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=?"), {-machineId, machineId});
        break;
    }
    case opClearFkeyMenu: SetSucceeded(row, f.ClearFkeyMenus(machineId, resultText)); break;
    case opSendFkeyMenuFile: SetSucceeded(row, f.SendFkeyMenuFile(machineId, DataText, resultText)); break;
    case opCalibrateMachines: SetSucceeded(row, f.CalibrateMachine(machineId, resultText)); break;
    case opUploadSelectedTemplates:
        SetSucceeded(row, f.UploadSelectedTemplates(machineId, UserList, userProgress, resultText));
        break;
    case opRemoveSelectedTemplates: {
        const bool completed = f.RemoveSelectedTemplates(machineId, UserList, userProgress, failures, resultText);
        if (!completed || failures == UserList.size())
            SetSucceeded(row, false);
        else if (failures == 0)
            SetSucceeded(row, true);
        else
            row.Partial = true;
        break;
    }
    case opUploadSelectedNames:
        SetSucceeded(row, f.UploadSelectedNames(machineId, UserList, userProgress, failures, resultText));
        break;
    case opRegisterEmployeeMessage:
        SetSucceeded(row,
                     f.RegisterEmployeeMessages(machineId, UserList, userProgress, failures, DataText, resultText));
        break;
    case opRemoveEmployeeMessages:
        SetSucceeded(row, f.RemoveEmployeeMessages(machineId, UserList, userProgress, failures, resultText));
        break;
    default: break; // 5, 11, 12: connect and disconnect only
    }
}

void TFormProgress::DownloadProgress(int bank, int usersRead, int kilobytesRead, int recordsPerBank, bool& stop)
{
    QCoreApplication::processEvents();
    if (m_closing)
        stop = true;
    else if (m_stopRequested
             && AskStop(QStringLiteral("Stop Downloading Users from Machine?\r\n\r\nNote: No records saved to local "
                                       "database.")))
        stop = true;
    if (CurrentRow < 0 || CurrentRow >= Rows.size())
        return;
    Rows[CurrentRow].ResultText = QString::asprintf("Download Bank: %d , Users: %d , KBytes: %d, Templates/Bank: %d",
                                                    bank, usersRead, kilobytesRead, recordsPerBank);
    RefreshRow(CurrentRow);
}

void TFormProgress::UserProgress(int phase, int sourceMachineId, int userId, const QString& employeeName, int index,
                                 int count, bool& stop)
{
    QCoreApplication::processEvents();
    // Only phase 0 can stop the operation; asking after a user is done would
    // throw a Yes away.
    if (phase == 0) {
        if (m_closing)
            stop = true;
        else if (m_stopRequested && AskStop(QStringLiteral("Stop Processing User's Record?")))
            stop = true;
    }
    if (CurrentRow < 0 || CurrentRow >= Rows.size())
        return;
    const double percent = count > 0 ? double(index) / double(count) * 100.0 : 0.0;
    Rows[CurrentRow].ResultText = QString::asprintf("(%1.0f %s). ", std::isfinite(percent) ? percent : 0.0, "%")
                                  + OperationVerb(Operation)
                                  + QString::asprintf(" %d / %d, User: %d - ", index, count, userId) + employeeName;
    const int machineId = Rows[CurrentRow].MachineID.toInt();
    if (phase == 1 && Operation == opUploadSelectedTemplates)
        RecordUploadedCopy(userId, sourceMachineId, machineId);
    if (phase == 1 && Operation == opRemoveSelectedTemplates)
        ExecuteSql(m_functions.Context().SystemConnectionString,
                   QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=? AND UserID=?"),
                   {-machineId, machineId, userId});
    RefreshRow(CurrentRow);
}

void TFormProgress::RecordUploadedCopy(int userId, int sourceMachineId, int machineId)
{
    QString templateText, error;
    int authority = 0, reject = 0, timeZone = 0;
    if (!TDM_Functions::FindSourceTemplate(m_functions.Context().SystemConnectionString, userId, sourceMachineId,
                                           templateText, authority, reject, timeZone, error))
        return;
    if (CountRows(m_functions.Context().SystemConnectionString,
                  QStringLiteral("SELECT * FROM Templates WHERE UserID=? AND MachineID=?"), {userId, machineId})
        == 0)
        ExecuteSql(m_functions.Context().SystemConnectionString,
                   QStringLiteral("INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) "
                                  "Values(?,?,?,?,?,?)"),
                   {userId, machineId, templateText, authority, reject, timeZone});
    else
        ExecuteSql(m_functions.Context().SystemConnectionString,
                   QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?,TimeZone=? "
                                  "WHERE UserID=? AND MachineID=?"),
                   {templateText, authority, reject, timeZone, userId, machineId});
}

void TFormProgress::bsSkinButtonCloseClick()
{
    if (m_running && !m_stopRequested) {
        m_stopRequested = true;
        return;
    }
    if (!m_stopRequested && !m_finished)
        return;
    if (Errors == 0) {
        CloseWindow();
        return;
    }
    const bool allFailed = Errors == Total;
    const MsgResult answer =
        allFailed
            ? Dialogs().message(MsgIcon::Error, MsgButtons::YesNo, QStringLiteral("Action Failed!\r\n") + Summary)
            : Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo, QStringLiteral("You have Errors!\r\n") + Summary);
    if (answer == MsgResult::Yes)
        CloseWindow();
}

bool TFormProgress::FormCloseQuery() const
{
    return !TimerStart->isActive() && (m_stopRequested || m_finished);
}

void TFormProgress::CloseWindow()
{
    if (!FormCloseQuery())
        return;
    if (m_running)
        m_closing = true; // the run ends at its next check
    done(QDialog::Accepted);
}

void TFormProgress::reject()
{
    if (bsSkinButtonClose->isEnabled())
        bsSkinButtonCloseClick();
}

void TFormProgress::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (m_running)
        m_closing = true;
    QDialog::closeEvent(event);
}

bool RunBatchOperation(TDM_Functions& functions, OperationKind operation, const QStringList& machines,
                       const QStringList& users, const QString& dataText, bool closeWhenStopped, int pauseMs,
                       int startMs)
{
    TFormProgress form(functions);
    form.Operation = operation;
    form.MachineList = machines;
    form.UserList = users;
    form.DataText = dataText;
    form.CloseWhenStopped = closeWhenStopped;
    form.PauseMs = pauseMs;
    form.TimerStart->setInterval(startMs);
    form.bsSkinButtonClose->setText(QStringLiteral("Stop"));
    form.bsSkinButtonClose->setEnabled(false);
    form.bsSkinStatusPanel1->setText(QStringLiteral("Preparing ..."));
    form.setWindowTitle(OperationTitle(operation));
    form.exec();
    return false;
}

} // namespace tv
