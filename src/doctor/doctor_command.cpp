#include "doctor/doctor_command.h"

namespace kormo {

bool BtnDoctorClick(DoctorPort& port) {
  const std::optional<std::filesystem::path> chosen = port.ChooseBaseFile();
  if (!chosen) return false;
  DiagnoseFile(port, *chosen);
  return true;
}

void DiagnoseFile(DoctorPort& port, const std::filesystem::path& base_file) {
  port.ShowDiagnosis(DiagnoseCharacter(
      base_file, [&port](std::size_t done, std::size_t total) { port.Progress(done, total); }));
}

}  // namespace kormo
