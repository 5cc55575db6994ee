#include "DeskSettings.h"
