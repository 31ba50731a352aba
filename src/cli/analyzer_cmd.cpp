#include "cli/cli.h"

namespace kormo::cli {

int RunFormat(const Args&) { throw EFailure("this command is not built yet"); }

int RunLinize(const Args&) { throw EFailure("this command is not built yet"); }

}  // namespace kormo::cli
