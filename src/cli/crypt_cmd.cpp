#include "cli/cli.h"

namespace kormo::cli {

int RunEncrypt(const Args&) { throw EFailure("this command is not built yet"); }

int RunDecrypt(const Args&) { throw EFailure("this command is not built yet"); }

}  // namespace kormo::cli
