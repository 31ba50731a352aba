#include "converter/folded_replace.h"
