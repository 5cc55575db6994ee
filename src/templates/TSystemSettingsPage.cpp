#include "TSystemSettingsPage.h"
