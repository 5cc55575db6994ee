#pragma once
// A page that holds one template or employee list: its tool bar, the list,
// the duplicate warning strip (Templates Backup page only) and the status
// panel that shows the selection.

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace tv {

class EmployeeListView;

class EmployeeListPage : public QWidget {
    Q_OBJECT
public:
    enum class Place { MachineTab, TemplatesBackup, EmployeeNames };
    static constexpr int BlinkIntervalMs = 500;

    // The function menu is shared by the three pages (not owned).
    EmployeeListPage(Place place, QMenu* functionMenu, QWidget* parent = nullptr);

    Place place() const { return m_place; }
    EmployeeListView& list() const { return *m_list; }

    void setStatusText(const QString& text);
    QString statusText() const;
    // "Select All", "Unselect All", "Inverse Selection", "Select Range", " Find".
    void setListButtonsEnabled(bool enabled);

    // While a load fills the list it takes no command: the tool bar, the
    // header's sorting and the opening of a row are off until it has ended.
    void setCommandsEnabled(bool enabled);
    bool commandsEnabled() const;

    // The duplicate warning of the Templates Backup page: the strip with its
    // text and the "  Fix Duplicate Templates" button, whose image blinks.
    void setFixButtonWarningImage();
    void showDuplicateWarning(const QString& text);
    void hideDuplicateWarning();
    bool duplicateWarningShown() const;
    bool fixButtonShown() const;
    bool blinking() const;
    // Which of its two images the blinking button shows.
    bool fixButtonShowsWarningImage() const { return m_warningImageShown; }
    void setBlinkInterval(int milliseconds);

signals:
    void selectAllClicked();
    void unselectAllClicked();
    void refreshClicked();
    void selectRangeClicked();
    void inverseSelectionClicked();
    void findClicked();
    void enrollNewClicked();
    void fixDuplicatesClicked();

private:
    void blink();

    Place m_place;
    EmployeeListView* m_list = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_tools = nullptr;
    QList<QToolButton*> m_listButtons;
    QWidget* m_warningStrip = nullptr;
    QLabel* m_warningLabel = nullptr;
    QToolButton* m_fixButton = nullptr;
    QAction* m_fixAction = nullptr;
    QTimer* m_blinkTimer = nullptr;
    bool m_warningImageShown = true;
};

} // namespace tv
