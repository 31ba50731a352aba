#include "core/crypt.h"
