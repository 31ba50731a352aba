#include "analyzer/analyzer_commands.h"
