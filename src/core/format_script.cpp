#include "core/format_script.h"
