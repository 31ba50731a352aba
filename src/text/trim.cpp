#include "text/trim.h"
