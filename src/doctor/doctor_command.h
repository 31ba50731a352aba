#pragma once
// The Dr.Pelmo page's command: the diagnosis of a character, handed to the page to show. The
// command never opens a dialog; it talks to its surroundings through DoctorPort.

#include <cstddef>
#include <filesystem>

#include "doctor/diagnose_character.h"

namespace kormo {

struct DoctorPort {
  virtual ~DoctorPort() = default;
  // Shows the findings of a run in place of those of the run before.
  virtual void ShowDiagnosis(const Diagnosis& diagnosis) = 0;
  // How far the run has come: `done` of `total` files.
  virtual void Progress(std::size_t /*done*/, std::size_t /*total*/) {}
};

// Diagnoses the character of `base_file` (chosen in the dialog, dropped, or named on a command
// line) and shows the result. Throws
// EFOpenError when the base file cannot be read; nothing is shown then.
void DiagnoseFile(DoctorPort& port, const std::filesystem::path& base_file);

}  // namespace kormo
