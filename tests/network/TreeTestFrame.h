/*
 * Calls that the tree makes are mostly appended as short strings to one list, so a test can
 * compare both what was asked and in which order; guard calls and page refills are counted as
 * well. What the frame answers comes from public fields that a test sets before it acts. Loading
 * is reported as not in progress and saving a page as done, while gauge calls and reading or
 * writing settings have no effect.
 */
#pragma once
// A stand-in for the main window in network tree and group page tests: it
// records what the tree asks of it and answers the guard as told.

#include "crypto/DeskSettings.h"
#include "ui/DeskFrame.h"

#include <QStringList>

namespace tv::test {

class TreeTestFrame final : public DeskFrame {
public:
    QStringList log;
    bool guardAllows = true;
    int guardCalls = 0;
    int showNodePageCalls = 0;
    bool reopenOk = true;
    QString reopenError;
    QString edited;
    DeskSettings deskSettings;

    void MarkDataChanged() override { log << QStringLiteral("changed"); }
    void MarkDataSaved() override { log << QStringLiteral("saved"); }
    bool isLoading() const override { return false; }
    bool UnsavedChangesGuard() override
    {
        ++guardCalls;
        log << QStringLiteral("guard");
        return guardAllows;
    }
    bool SavePage(QString*) override { return true; }
    void ShowNodePage() override { ++showNodePageCalls; }
    void setStatusText(const QString& text) override { log << QStringLiteral("status:") + text; }
    void showWaitPage(const QString& text) override { log << QStringLiteral("wait:") + text; }
    void showGauge(int, const QString&) override {}
    void setGaugeValue(int) override {}
    void hideGauge() override {}
    DeskSettings& settings() override { return deskSettings; }
    void ReadSettings() override {}
    void WriteSettings() override {}
    void setEditedNodeText(const QString& text) override { edited = text; }
    QString editedNodeText() const override { return edited; }
    bool reopenEmployeeNames(QString* errorText) override
    {
        log << QStringLiteral("reopen");
        // The text is written just on failure and when the caller passed a pointer, so errorText
        // may be null.
        if (!reopenOk && errorText)
            *errorText = reopenError;
        return reopenOk;
    }
};

} // namespace tv::test
