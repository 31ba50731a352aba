// one page never reaches into another: this include must not compile.
#include "converter/convert_command.h"
