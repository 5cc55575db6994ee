#include "StoredTextCipher.h"
