#pragma once
// The machines a command works on, as --machine, --group and --all name them.

#include "network/NetworkRegistry.h"

#include <QCommandLineParser>
#include <QList>

namespace tv::admin {

// The machines named by --machine (ID or name), --group (its machines at
// every depth) or --all; false after reporting what could not be found.
bool ChooseMachines(const QCommandLineParser& parser, const AppContext& context, const QList<NetworkEntry>& entries,
                    bool emptyMeansAll, QList<NetworkEntry>* chosen);

} // namespace tv::admin
