#pragma once
// A main window stand-in that records what the names source and the System
// Settings page ask of it; SavePage runs a function the test sets.

#include "crypto/DeskSettings.h"
#include "ui/DeskFrame.h"

#include <QStringList>

#include <functional>

namespace tv::test {

class FakeDeskFrame final : public DeskFrame {
public:
    bool loading = false;
    int changed = 0;
    int saved = 0;
    int readSettings = 0;
    int writeSettings = 0;
    int savePageCalls = 0;
    QStringList gaugeTexts;
    int gaugeMaximum = -1;
    int lastGaugeValue = -1;
    bool gaugeVisible = false;
    std::function<bool(QString*)> savePage = [](QString*) { return true; };
    // Called with the changed state, as the main window enables its Save buttons.
    std::function<void(bool)> changedState;

    void MarkDataChanged() override
    {
        if (loading)
            return;
        ++changed;
        if (changedState)
            changedState(true);
    }
    void MarkDataSaved() override
    {
        ++saved;
        if (changedState)
            changedState(false);
    }
    bool isLoading() const override { return loading; }
    bool UnsavedChangesGuard() override { return true; }
    bool SavePage(QString* errorText) override
    {
        ++savePageCalls;
        return savePage(errorText);
    }
    void ShowNodePage() override {}
    void setStatusText(const QString&) override {}
    void showWaitPage(const QString&) override {}
    void showGauge(int maximum, const QString& progressText) override
    {
        gaugeMaximum = maximum;
        gaugeTexts << progressText;
        gaugeVisible = true;
    }
    void setGaugeValue(int value) override { lastGaugeValue = value; }
    void hideGauge() override { gaugeVisible = false; }
    DeskSettings& settings() override { return values; }
    void ReadSettings() override { ++readSettings; }
    void WriteSettings() override { ++writeSettings; }
    void setEditedNodeText(const QString& text) override { nodeText = text; }
    QString editedNodeText() const override { return nodeText; }
    bool reopenEmployeeNames(QString*) override { return true; }

    DeskSettings values;
    QString nodeText;
};

} // namespace tv::test
