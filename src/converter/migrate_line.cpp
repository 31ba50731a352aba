#include "converter/migrate_line.h"
