#pragma once
// The Dr.Pelmo page's command: the diagnosis of the character the author picks, handed to the
// page to show. The command never opens a dialog; it talks to its surroundings through DoctorPort.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "doctor/diagnose_character.h"

namespace kormo {

struct DoctorPort {
  virtual ~DoctorPort() = default;
  // The shared open dialog: the chosen base file, or nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseBaseFile() = 0;
  // Shows the findings of a run in place of those of the run before.
  virtual void ShowDiagnosis(const Diagnosis& diagnosis) = 0;
  // How far the run has come: `done` of `total` files.
  virtual void Progress(std::size_t /*done*/, std::size_t /*total*/) {}
};

// Diagnoses the chosen base file (from the dialog or a drop) and shows the result. Throws
// EFOpenError when the base file cannot be read; nothing is shown then.
void DiagnoseFile(DoctorPort& port, const std::filesystem::path& base_file);

}  // namespace kormo
