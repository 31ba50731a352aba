#include "cli/cli.h"

namespace kormo::cli {

int RunMigrate(const Args&) { throw EFailure("this command is not built yet"); }

}  // namespace kormo::cli
