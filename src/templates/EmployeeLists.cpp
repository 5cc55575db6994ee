/*
 * Ties the three list pages to the node chosen in the program: the node decides which list is
 * active, what a reload fetches and which commands the shared menu offers. Model signals lead to
 * UpdateListStatus(), which brings the status text, the list buttons and, for the active list, the
 * menu into line with the ticks. Selecting a node only records it and resets the state of the
 * previous one; rows arrive with ReloadActiveList(). Loading names and fixing duplicates let
 * events run meanwhile, so other slots can be entered before those calls return.
 */
#include "templates/EmployeeLists.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListPage.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EmployeeSearch.h"
#include "templates/TFormEditUser.h"
#include "templates/TemplateProgressWindow.h"
#include "templates/TemplateRepair.h"
#include "ui/DeskFrame.h"

#include <QCoreApplication>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace tv {

EmployeeLists::EmployeeLists(DeskFrame& frame, EmployeeNamesSource& names, QWidget* pagesParent)
    : QObject(pagesParent), m_frame(frame), m_names(names)
{
    m_menu = new EmployeeFunctionMenu(pagesParent);
    m_progress = new TemplateProgressWindow(pagesParent->window());
    m_machinePage = new EmployeeListPage(EmployeeListPage::Place::MachineTab, m_menu, pagesParent);
    m_backupPage = new EmployeeListPage(EmployeeListPage::Place::TemplatesBackup, m_menu, pagesParent);
    m_namesPage = new EmployeeListPage(EmployeeListPage::Place::EmployeeNames, m_menu, pagesParent);
    // All three pages must exist before this loop, because pageOf() and the handlers made in
    // connectPage() go through the page pointers.
    for (EmployeeListPage* page : {m_machinePage, m_backupPage, m_namesPage}) {
        connectPage(page);
        UpdateListStatus(&page->list());
    }

    // The parent's window is looked up at each call, so the dialog belongs to the window that
    // holds the pages at that moment.
    askUserIDRange = [pagesParent](int from, int to) { return AskUserIDRange(from, to, pagesParent->window()); };
    openRecordEditor = [this, pagesParent](EmployeeListView& list, int row) {
        OpenRecordEditor(list, row, m_frame.context(), m_names, pagesParent->window());
    };
    // Does nothing until replaced. The connections read runCommand when they fire, so a handler
    // assigned later takes effect without connecting again.
    runCommand = [](ListCommand, int) {};

    connect(m_menu, &QMenu::aboutToShow, this, &EmployeeLists::functionMenuAboutToShow);
    connect(m_menu, &EmployeeFunctionMenu::commandTriggered, this,
            [this](ListCommand command, int level) { runCommand(command, level); });
}

EmployeeLists::~EmployeeLists() = default;

EmployeeListView& EmployeeLists::VSTMachineEmployees() const
{
    return m_machinePage->list();
}

EmployeeListView& EmployeeLists::VirtualStringTreeTemplatesBackup() const
{
    return m_backupPage->list();
}

EmployeeListView& EmployeeLists::VirtualStringTreeNames() const
{
    return m_namesPage->list();
}

// The handlers keep the page's list by pointer, so each acts on its own list. Find and the two
// commands are the exception: they are not bound to this page's list.
void EmployeeLists::connectPage(EmployeeListPage* page)
{
    EmployeeListView* list = &page->list();
    EmployeeListModel* rows = &list->rows();
    const auto refresh = [this, list] {
        // A names load shows its own texts until it ends.
        if (list == &VirtualStringTreeNames() && m_namesLoader.isLoading())
            return;
        UpdateListStatus(list);
    };
    connect(rows, &EmployeeListModel::checksChanged, this, refresh);
    connect(rows, &QAbstractItemModel::rowsInserted, this, refresh);
    connect(rows, &QAbstractItemModel::modelReset, this, refresh);

    connect(page, &EmployeeListPage::selectAllClicked, this, [this, list] { SelectAll(list); });
    connect(page, &EmployeeListPage::unselectAllClicked, this, [this, list] { UnselectAll(list); });
    connect(page, &EmployeeListPage::inverseSelectionClicked, this, [this, list] { InverseSelection(list); });
    connect(page, &EmployeeListPage::selectRangeClicked, this, [this, list] { SelectRange(list); });
    connect(page, &EmployeeListPage::findClicked, this, &EmployeeLists::Find);
    // ReloadActiveList() goes by the node and not by the page, so a click on a page that is not
    // active must not start the load of another list.
    connect(page, &EmployeeListPage::refreshClicked, this, [this, list] {
        if (ActiveEmployeeList() == list)
            ReloadActiveList();
    });
    connect(page, &EmployeeListPage::enrollNewClicked, this, [this] { runCommand(ListCommand::EnrollNewEmployee, 0); });
    connect(page, &EmployeeListPage::fixDuplicatesClicked, this,
            [this] { runCommand(ListCommand::FixDuplicateTemplates, 0); });
    // The row is checked against the current count before the editor gets it.
    connect(list, &EmployeeListView::openRecordRequested, this, [this, list](int row) {
        if (row >= 0 && row < list->rows().count())
            openRecordEditor(*list, row);
    });
}

// Null for a list that belongs to none of the pages, including a null list.
EmployeeListPage* EmployeeLists::pageOf(const EmployeeListView* list) const
{
    for (EmployeeListPage* page : {m_machinePage, m_backupPage, m_namesPage}) {
        if (&page->list() == list)
            return page;
    }
    return nullptr;
}

// The duplicates and their marks belong to the last backup load and would be stale for the new
// node. The stop flag asks a names load that is still running to end.
void EmployeeLists::nodeSelected(EmployeeListNode node, int identity)
{
    m_duplicates.DuplicateEmployees.clear();
    m_duplicates.DuplicateRows.clear();
    VirtualStringTreeTemplatesBackup().rows().setDuplicateMarks(false);
    m_namesLoader.raiseStopFlag();
    m_node = node;
    m_identity = identity;
    // The three names nodes share one list, so the column has to be set anew for each of them.
    if (IsNamesNode(node))
        VirtualStringTreeNames().setInMachinesShown(InMachinesColumnShown(node));
}

void EmployeeLists::emptyNamesList()
{
    VirtualStringTreeNames().rows().clear();
}

// Null for a node without a list; callers test for it or pass it to methods that accept null.
EmployeeListView* EmployeeLists::ActiveEmployeeList() const
{
    switch (m_node) {
    case EmployeeListNode::EmployeeNames:
    case EmployeeListNode::Enrolled:
    case EmployeeListNode::NotEnrolled: return &VirtualStringTreeNames();
    case EmployeeListNode::TemplatesBackup: return &VirtualStringTreeTemplatesBackup();
    case EmployeeListNode::Machine: return &VSTMachineEmployees();
    default: return nullptr;
    }
}

// The loaders take a callback for names, so the templates get theirs from the same source as the
// rest of the program.
void EmployeeLists::ReloadActiveList()
{
    EmployeeListView* list = ActiveEmployeeList();
    if (!list)
        return;
    if (m_node == EmployeeListNode::Machine) {
        LoadMachineTemplates(
            m_frame.context().SystemConnectionString, machineId(),
            [this](const QString& id) { return m_names.LookupEmployeeName(id); }, list->rows());
        UpdateListStatus(list);
    } else if (m_node == EmployeeListNode::TemplatesBackup) {
        loadTemplatesBackup();
    } else {
        loadEmployeeNames();
    }
}

// The tv:: prefix picks the free function; without it the name would mean this member. The last
// callback reloads whichever list is active when it is called.
bool EmployeeLists::FixDuplicateTemplates()
{
    return tv::FixDuplicateTemplates(
        m_frame.context().SystemConnectionString, m_duplicates, &m_frame, [] { QCoreApplication::processEvents(); },
        [this] { ReloadActiveList(); });
}

void EmployeeLists::loadTemplatesBackup()
{
    EmployeeListView& list = VirtualStringTreeTemplatesBackup();
    // Done before the load, so that a warning raised afterwards starts blinking from the warning
    // image.
    m_backupPage->setFixButtonWarningImage();
    const bool completed = LoadAllTemplates(
        m_frame.context().SystemConnectionString, [this](const QString& id) { return m_names.LookupEmployeeName(id); },
        list.rows(), m_duplicates);
    list.rows().setDuplicateMarks(!m_duplicates.DuplicateEmployees.isEmpty());
    UpdateListStatus(&list);
    // The strip needs a completed load and duplicate rows, whereas the marks above depend only on
    // DuplicateEmployees. A load that was broken off therefore hides the strip but can still leave
    // marks in the list.
    if (completed && !m_duplicates.DuplicateRows.isEmpty())
        m_backupPage->showDuplicateWarning(DuplicateWarningText(m_duplicates));
    else
        m_backupPage->hideDuplicateWarning();
}

// Fills the names list while events keep running, with progress going to the frame's gauge and to
// the page's status panel.
void EmployeeLists::loadEmployeeNames()
{
    EmployeeListView& list = VirtualStringTreeNames();
    EmployeeNamesLoadDisplay display;
    display.gauge = &m_frame;
    display.setStatus = [this](const QString& text) { m_namesPage->setStatusText(text); };
    display.letMessagesRun = [] { QCoreApplication::processEvents(); };
    display.batchSize = namesLoadBatchSize;
    // Locked before the load because its event processing would otherwise let a header click or
    // the tool bar act on a half-filled list.
    m_namesPage->setCommandsEnabled(false);
    m_namesLoader.LoadEmployeeNames(m_frame.context().SystemConnectionString, m_node, int(m_names.nameCount()),
                                    list.rows(), display);
    // If a load is still running when the call returns, the page stays locked and the status text
    // is left to that load.
    if (!m_namesLoader.isLoading()) {
        m_namesPage->setCommandsEnabled(true);
        UpdateListStatus(&list);
    }
}

void EmployeeLists::UpdateListStatus(EmployeeListView* list)
{
    EmployeeListPage* page = pageOf(list);
    if (!page)
        return;
    const int selected = CountSelected(list);
    const int total = list->rows().count();
    // The menu is shared, so a change in a list that is not active must not set its commands.
    if (list == ActiveEmployeeList())
        m_menu->applyEnabling(selected);
    page->setListButtonsEnabled(total > 0);
    page->setStatusText(ListStatusText(selected, total));
}

int EmployeeLists::CountSelected(EmployeeListView* list) const
{
    return list ? list->rows().CountSelected() : 0;
}

// Replaces the earlier pairs; a null list leaves SelectedPairs empty.
void EmployeeLists::CollectSelectedRows(EmployeeListView* list)
{
    SelectedPairs = list ? list->rows().CollectSelectedRows() : QStringList();
}

// Sets every row's tick, so rows not among the pairs lose theirs. The key is built as
// CollectSelectedRows() builds it: UserID " 12" and MachineID "3 " give "12,3". Pairs whose row is
// gone are ignored.
void EmployeeLists::RestoreSelection(EmployeeListView* list, const QStringList& pairs)
{
    if (!list)
        return;
    const QSet<QString> wanted(pairs.cbegin(), pairs.cend());
    EmployeeListModel& rows = list->rows();
    for (int i = 0; i < rows.count(); ++i) {
        const TUserNodeData& row = rows.row(i);
        rows.setChecked(i, wanted.contains(row.UserID.trimmed() + QLatin1Char(',') + row.MachineID.trimmed()));
    }
    UpdateListStatus(list);
}

// When the user is not found, ticks, highlight and keyboard focus stay as they were.
bool EmployeeLists::SelectOnlyUser(EmployeeListView* list, int userId)
{
    if (!list)
        return false;
    const int row = list->rows().selectOnlyUser(userId);
    if (row < 0)
        return false;
    list->focusRow(row);
    list->setFocus();
    return true;
}

// No status update is needed here or in the next two methods: checksChanged brings it.
void EmployeeLists::SelectAll(EmployeeListView* list)
{
    if (list)
        list->rows().checkAll();
}

void EmployeeLists::UnselectAll(EmployeeListView* list)
{
    if (list)
        list->rows().uncheckAll();
}

void EmployeeLists::InverseSelection(EmployeeListView* list)
{
    if (list)
        list->rows().invertChecks();
}

void EmployeeLists::SelectRange(EmployeeListView* list)
{
    if (!list || list->rows().count() == 0)
        return;
    int lowest = 0;
    int highest = 0;
    list->rows().userIdBounds(&lowest, &highest);
    // No value means the question was cancelled, and the ticks stay.
    const std::optional<UserIdRange> range = askUserIDRange(lowest, highest);
    if (!range)
        return;
    list->rows().checkRange(range->from, range->to, range->clearPrevious);
}

// Asks for a text and looks for it from the highlighted row on, repeating until a row is found or
// the user cancels. FindText outlives the call, so the next search offers the last text again.
void EmployeeLists::Find()
{
    EmployeeListView* list = ActiveEmployeeList();
    if (!list || list->rows().count() == 0)
        return;
    // Without a highlighted row focusedRow() is -1, which becomes row 0.
    int start = std::max(0, list->focusedRow());
    for (;;) {
        InputRequest request;
        request.caption = QStringLiteral("Find Employee");
        request.prompt = QStringLiteral("Enter Employee ID or Name:");
        FindText = FindText.trimmed();
        // A blank answer asks again. Cancelling returns before FindText is overwritten, so the
        // previous text survives.
        do {
            request.initialText = FindText;
            const std::optional<QString> answer = Dialogs().inputText(request);
            if (!answer)
                return;
            FindText = answer->trimmed();
        } while (FindText.isEmpty());

        const int row = FindEmployeeRow(list->rows().rows(), FindText, start);
        if (row >= 0) {
            list->focusRow(row);
            list->setFocus();
            return;
        }
        ShowInformation(QStringLiteral("No more match of \"%1\" !").arg(FindText));
        // After a miss the next round covers the list from the top: a search begun at row 5 passes
        // over rows 0 to 4, and confirming the same text again reaches them.
        start = 0;
    }
}

// Both are set afresh at each opening, because the node or the active list may have changed since
// the last one. Without an active list the count is 0.
void EmployeeLists::functionMenuAboutToShow()
{
    m_menu->applyVisibility(m_node);
    m_menu->applyEnabling(CountSelected(ActiveEmployeeList()));
}

} // namespace tv
