/*
 * Runs the diagnosis synchronously, relaying progress to the port before the result is shown.
 */
#include "doctor/doctor_command.h"

namespace kormo {

void DiagnoseFile(DoctorPort& port, const std::filesystem::path& base_file) {
  port.ShowDiagnosis(DiagnoseCharacter(
      base_file, [&port](std::size_t done, std::size_t total) { port.Progress(done, total); }));
}

}  // namespace kormo
