#pragma once
// The desk's state for the life of the process, made once at start-up: the
// application values and the system database in use, the terminal library
// bound from the program folder, and the data modules that work the
// terminals. Pages and engine objects get the part they need from it.

#include "base/AppContext.h"
#include "operations/TDM_Functions.h"
#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

namespace tv {

class DeskContext {
public:
    DeskContext() : HandPunch(Rsi), Functions(HandPunch, App) {}
    DeskContext(const DeskContext&) = delete;
    DeskContext& operator=(const DeskContext&) = delete;

    AppContext App;
    RsiLibrary Rsi;
    TDM_HandPunch HandPunch; // the one terminal session (DM_HandPunch)
    TDM_Functions Functions; // the per-machine operations on it (DM_Functions)
};

} // namespace tv
