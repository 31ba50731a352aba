#include "text/file_name.h"
