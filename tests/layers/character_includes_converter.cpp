// character sees core and text only: this include must not compile.
#include "converter/convert_command.h"
