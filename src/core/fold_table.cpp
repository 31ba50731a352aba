#include "core/fold_table.h"
