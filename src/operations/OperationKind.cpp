/*
 * Answers questions about an operation from its index alone: its title, its per-user verb, which
 * group it belongs to and whether it needs a warning. The answers rest on the numeric values of
 * the enum, through a table lookup and range checks, so renumbering or inserting an operation
 * affects several functions here. Only ConfirmOperationConsequence interacts with the operator.
 */
#include "operations/OperationKind.h"

#include "base/DialogSeam.h"

namespace tv {

QString OperationTitle(OperationKind operation)
{
    // Indexed by the enum value, so the order must match OperationKind. A surplus title fails to
    // compile, but a missing one leaves a null entry at the end, which yields an empty string.
    static const char* const titles[OperationCount] = {
        "Sync Date/Time",
        "Test Connection",
        "Test Connection + Beep",
        "Backup ALL Templates",
        "Get Machine Information",
        "Poll Raw Data",
        "Clear ALL User Messages (HP4K)",
        "Delete ALL User Templates",
        "Clear FKEY Menu",
        "Send FKEY Menu File",
        "Calibrate Machine(s)",
        "Export Machine Definitions",
        "Sync Machine Templates",
        "Upload Selected Templates to Machines",
        "Remove Selected Templates from Machine(s)",
        "Upload Selected Names (HP4K)",
        "Register Employee Message",
        "Remove Employee Messages",
    };
    return operation < OperationCount ? QString::fromLatin1(titles[operation]) : QString();
}

QString OperationVerb(OperationKind operation)
{
    switch (operation) {
    case opUploadSelectedTemplates: return QStringLiteral("Upload Template");
    case opRemoveSelectedTemplates: return QStringLiteral("Delete Template");
    case opUploadSelectedNames: return QStringLiteral("Register Name");
    case opRegisterEmployeeMessage: return QStringLiteral("Register Message");
    case opRemoveEmployeeMessages: return QStringLiteral("Delete Message");
    default: return QString();
    }
}

bool HasMachineWork(OperationKind operation)
{
    // Within 0 to 17, false just for 11 and 12.
    return operation < OperationCount && operation != opExportMachineDefinitions && operation != opSyncMachineTemplates;
}

bool IsPerUserOperation(OperationKind operation)
{
    // Relies on 13 to 17 being contiguous; a value added between them would count as per-user too.
    return operation >= opUploadSelectedTemplates && operation <= opRemoveEmployeeMessages;
}

QString OperationConsequenceText(OperationKind operation, int machines)
{
    if (operation != opDeleteAllUserTemplates)
        return QString();
    return QStringLiteral("This deletes ALL users (every employee's template) from each of the (%1) chosen "
                          "terminal(s), not only the employees ticked in a list. The templates stay in the backup, "
                          "taken off these machines.")
               .arg(machines)
           + QStringLiteral("\r\n\r\n") + QStringLiteral("Delete all users of the chosen terminal(s)?");
}

bool ConfirmOperationConsequence(OperationKind operation, int machines)
{
    const QString text = OperationConsequenceText(operation, machines);
    // An empty text short-circuits to true, so no message box appears; once asked, any answer but
    // Yes gives false.
    return text.isEmpty() || ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, text) == MsgResult::Yes;
}

} // namespace tv
