// text is the lowest layer: this include must not compile.
#include "core/crypt.h"
