#pragma once
// The network operations by index; the index is also the Tag of the menu
// items that start them.

#include <QString>

#include <cstdint>

namespace tv {

enum OperationKind : uint8_t {
    opSyncDateTime = 0,
    opTestConnection = 1,
    opTestConnectionBeep = 2,
    opBackupAllTemplates = 3,
    opGetMachineInformation = 4,
    opPollRawData = 5,
    opClearAllUserMessages = 6,
    opDeleteAllUserTemplates = 7,
    opClearFkeyMenu = 8,
    opSendFkeyMenuFile = 9,
    opCalibrateMachines = 10,
    opExportMachineDefinitions = 11,
    opSyncMachineTemplates = 12,
    opUploadSelectedTemplates = 13,
    opRemoveSelectedTemplates = 14,
    opUploadSelectedNames = 15,
    opRegisterEmployeeMessage = 16,
    opRemoveEmployeeMessages = 17,
};

constexpr int OperationCount = 18;

// The batch window's caption; empty for an index outside 0-17.
QString OperationTitle(OperationKind operation);
// The word of the per-user progress text ("Upload Template", ...); empty for
// the operations without a per-user loop.
QString OperationVerb(OperationKind operation);
// Operations 5, 11 and 12 connect and disconnect without any command.
bool HasMachineWork(OperationKind operation);
// Operations 13-17 work through a list of selected users.
bool IsPerUserOperation(OperationKind operation);

// After the operator confirmed the machines of an operation that destroys
// more than its caption says, asks whether to go on, naming the consequence
// (warning, Yes/No); true for every other operation without a question.
// "Delete Templates (On-Line)" of the function menus erases every user of each
// chosen terminal, while the list menu's item of that name deletes only the
// ticked employees.
bool ConfirmOperationConsequence(OperationKind operation, int machines);

// The consequence named for the operation; empty when there is none to name.
QString OperationConsequenceText(OperationKind operation, int machines);

} // namespace tv
