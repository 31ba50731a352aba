#include "crypt/encrypt_command.h"
