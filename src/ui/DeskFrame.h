#pragma once
// What pages and tree commands may ask of the main window: the changed and
// loading machinery, the status bar, the wait page, the settings file values
// and the page save. The main window implements it; pages get a reference.

#include "base/ProgressDisplay.h"

#include <QString>

namespace tv {

struct AppContext;
struct DeskSettings;

class DeskFrame : public ProgressDisplay {
public:
    virtual ~DeskFrame() = default;

    // Edits of the machine page and the System Settings page.
    virtual void MarkDataChanged() = 0;
    virtual void MarkDataSaved() = 0;
    // True while a page is being filled by the program (edits then are not changes).
    virtual bool isLoading() const = 0;
    // True when the caller may leave the edited page (asks Save/Discard/Cancel).
    virtual bool UnsavedChangesGuard() = 0;
    // Writes the edited page of the selected node; false and the error text on failure.
    virtual bool SavePage(QString* errorText) = 0;
    // Fills the page of the selected node again (Discard, after a move).
    virtual void ShowNodePage() = 0;

    // Second status panel ("Ready", "Loading ...", progress texts).
    virtual void setStatusText(const QString& text) = 0;
    virtual void showWaitPage(const QString& text) = 0;

    // The program's state: paths, key, the system database in use.
    virtual AppContext& context() = 0;
    virtual DeskSettings& settings() = 0;
    virtual void ReadSettings() = 0;
    virtual void WriteSettings() = 0;

    // The text of the selected node as edited (the page save stores it as the
    // name of the root or of a group); set by selection and by in-place rename.
    virtual void setEditedNodeText(const QString& text) = 0;
    virtual QString editedNodeText() const = 0;

    // Closes and reopens the employee-names source; false and the error text on failure.
    virtual bool reopenEmployeeNames(QString* errorText) = 0;
};

} // namespace tv
