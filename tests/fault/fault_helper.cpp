// Runs library commands that kormo-cli has no command for, so the fault tests can trace them:
//   kormo-fault-helper save-list FILE ITEM...   the Encrypt page's "save the file list"
// A failure prints "kormo-fault-helper: <message>" and exits 2.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "crypt/encrypt_command.h"

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::string_view(argv[1]) == "save-list") {
      kormo::SaveFileList(argv[2], std::vector<std::string>(argv + 3, argv + argc));
      return 0;
    }
    std::fputs("usage: kormo-fault-helper save-list FILE ITEM...\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kormo-fault-helper: %s\n", e.what());
    return 2;
  }
}
