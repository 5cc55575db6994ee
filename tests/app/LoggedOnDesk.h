#pragma once
// The main window of a desk whose settings name the system database `cs`,
// logged on as operator "Ann" as the logon dialog would.

#include "app/TFormMain.h"
#include "base/ProfileFile.h"

#include "DeskTestContext.h"

#include <memory>

namespace tv::test {

inline std::unique_ptr<TFormMain> LoggedOnDesk(DeskTestContext& program, const QString& cs)
{
    program.app().SystemConnectionString = cs;
    ProfileFile(program.app().SettingsFilePath).writeString(QStringLiteral("Database"), QStringLiteral("Main"), cs);
    auto form = std::make_unique<TFormMain>(program.desk());
    form->showLogonDialog = [](QString& name) {
        name = QStringLiteral("Ann");
        return true;
    };
    form->LogonSequence();
    return form;
}

} // namespace tv::test
