#pragma once
// A stand-in for the main window in page and tree tests: it owns the program's
// context (a throwaway program folder), records what the pages ask of it and
// answers the guard and the page save as the test sets.

#include "crypto/DeskSettings.h"
#include "ui/DeskFrame.h"

#include "TestContext.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace tv::test {

class FakeDeskFrame final : public DeskFrame {
public:
    // With a program context of its own, or with the test's.
    FakeDeskFrame() : m_own(std::make_unique<TestContext>()), m_context(&m_own->context()) {}
    explicit FakeDeskFrame(AppContext& context) : m_context(&context) {}

    DeskSettings values;
    QString nodeText;

    QStringList log; // "changed", "saved", "guard", "status:...", "wait:...", "reopen"
    bool loading = false;
    int changed = 0;             // outside loading
    int changedWhileLoading = 0; // the page's own filling, which is no edit
    int saved = 0;
    int readSettings = 0;
    int writeSettings = 0;
    int savePageCalls = 0;
    int showNodePageCalls = 0;
    bool guardAllows = true;
    int guardCalls = 0;
    bool reopenOk = true;
    QString reopenError;
    QStringList gaugeTexts;
    int gaugeMaximum = -1;
    int lastGaugeValue = -1;
    bool gaugeVisible = false;
    std::function<bool(QString*)> savePage = [](QString*) { return true; };
    // Called with the changed state, as the main window enables its Save buttons.
    std::function<void(bool)> changedState;

    void MarkDataChanged() override
    {
        log << QStringLiteral("changed");
        if (loading) {
            ++changedWhileLoading;
            return;
        }
        ++changed;
        if (changedState)
            changedState(true);
    }
    void MarkDataSaved() override
    {
        log << QStringLiteral("saved");
        ++saved;
        if (changedState)
            changedState(false);
    }
    bool isLoading() const override { return loading; }
    bool UnsavedChangesGuard() override
    {
        ++guardCalls;
        log << QStringLiteral("guard");
        return guardAllows;
    }
    bool SavePage(QString* errorText) override
    {
        ++savePageCalls;
        return savePage(errorText);
    }
    void ShowNodePage() override { ++showNodePageCalls; }
    void setStatusText(const QString& text) override { log << QStringLiteral("status:") + text; }
    void showWaitPage(const QString& text) override { log << QStringLiteral("wait:") + text; }
    void showGauge(int maximum, const QString& progressText) override
    {
        gaugeMaximum = maximum;
        gaugeTexts << progressText;
        gaugeVisible = true;
    }
    void setGaugeValue(int value) override { lastGaugeValue = value; }
    void hideGauge() override { gaugeVisible = false; }
    AppContext& context() override { return *m_context; }
    DeskSettings& settings() override { return values; }
    void ReadSettings() override { ++readSettings; }
    void WriteSettings() override { ++writeSettings; }
    void setEditedNodeText(const QString& text) override { nodeText = text; }
    QString editedNodeText() const override { return nodeText; }
    bool reopenEmployeeNames(QString* errorText) override
    {
        log << QStringLiteral("reopen");
        if (!reopenOk && errorText)
            *errorText = reopenError;
        return reopenOk;
    }

private:
    std::unique_ptr<TestContext> m_own;
    AppContext* m_context;
};

} // namespace tv::test
