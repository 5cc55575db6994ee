#pragma once
// The function menu of the template and employee lists, shared by their three
// tool bars: its entries in order, shown by the selected tree node and
// enabled by the number of ticked rows.

#include "templates/EmployeeListCommands.h"

#include <QHash>
#include <QMenu>

namespace tv {

class EmployeeFunctionMenu : public QMenu {
    Q_OBJECT
public:
    explicit EmployeeFunctionMenu(QWidget* parent = nullptr);

    QAction* entry(ListMenuEntry entry) const { return m_entries.value(int(entry)); }
    // The "0 - None" ... "5 - Security" items of "Authority".
    QAction* authorityLevel(int level) const { return m_levels.value(level); }

    void applyVisibility(EmployeeListNode node);
    void applyEnabling(int selected);

signals:
    // `level` is the authority level for SetAuthority, otherwise 0.
    void commandTriggered(ListCommand command, int level);

private:
    QHash<int, QAction*> m_entries;
    QList<QAction*> m_levels;
};

} // namespace tv
