#include "converter/convert_command.h"
