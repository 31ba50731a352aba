#include "text/line_list.h"
