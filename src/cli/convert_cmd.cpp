#include "cli/cli.h"

namespace kormo::cli {

int RunConvert(const Args&) { throw EFailure("this command is not built yet"); }

}  // namespace kormo::cli
