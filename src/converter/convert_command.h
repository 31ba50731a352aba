#pragma once
// The Convert page's command: a whole 2.00 character migrated to the 2.10 layout. The command never
// opens a dialog; it talks to its surroundings through ConvertPort.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "character/base_file.h"
#include "core/finding.h"

namespace kormo {

// One reason the command refuses to write anything, found before it asks or writes.
struct ConvertRefusal {
  enum class Kind {
    kUnsafeName,         // a folder or data name that leads out of the destination
    kSameDestination,    // two different data names written to one ".kmd"
    kLinkOutside,        // a data file reached through a link that leads out of its folder
    kHasNul,             // a data file holding a NUL byte
    kSourceOverwritten,  // an output would replace a file the run read
    kPlan,               // a problem of the plan of writes (text/write_plan.h)
  };
  Kind kind;
  std::string text;  // as the report shows it (a plan problem: the problem's message)
  std::optional<std::size_t> data_file;  // the data file (0 to 6) it concerns, if one
};

// What the command needs from the window (or the terminal, or a test). Texts are UTF-8.
struct ConvertPort {
  virtual ~ConvertPort() = default;
  // Appends one entry to the report area. An entry may hold CR LF: it then shows as several lines.
  virtual void AppendReport(std::string_view entry) = 0;
  // Appends the findings of one line of a data file. By default one entry of the report area,
  // as ReportEntry (core/report_format.h) makes it; a port may print them in another form.
  virtual void AppendFindings(std::span<const Finding> findings);
  // Told each reason the run is refused, as it is found; all but a plan problem are then
  // appended to the report too (plan problems as well, when the report holds another reason).
  // The run then throws them all together (EPlanRefused). For a caller that tells the reasons
  // apart (Dr.Pelmo); nothing by default.
  virtual void Refused(const ConvertRefusal& refusal) { (void)refusal; }
  // The information dialog with OK / Cancel; true for OK.
  virtual bool Confirm(std::string_view text) = 0;
  // The plain message box.
  virtual void ShowMessage(std::string_view text) = 0;
  // In a dry run, each file a real run would write, in the order it would write them: a new one
  // to WouldWrite, an existing one to WouldReplace with the name its old content is kept under.
  virtual void WouldWrite(const std::filesystem::path& path) { (void)path; }
  virtual void WouldReplace(const std::filesystem::path& path,
                            const std::filesystem::path& backup) {
    (void)backup;
    WouldWrite(path);
  }
  // The folder to write into, asked after the confirmation when the options name none; the
  // dialog starts in `start`, the base file's folder. nullopt: cancelled, nothing is written.
  // A port that cannot ask writes nothing.
  virtual std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) {
    (void)start;
    return std::nullopt;
  }
  // How far the work is: `done` of `total` steps (each data file read, then each file written).
  virtual void Progress(std::size_t done, std::size_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }
};

struct ConvertOptions {
  // Where the 2.10 base file and its data folder go (an empty path: the current folder); nullopt:
  // asked through the port after the confirmation, as the window does.
  std::optional<std::filesystem::path> destination_root;
  bool replace_gif = true;  // CheckReplaceGIF
  // Read and check everything as a run would, then ask nothing and write nothing: the files a run
  // would write go to the port's WouldWrite (none without a destination_root).
  bool dry_run = false;
  // With dry_run: false leaves the lines of the data files alone (no migration, no findings), for
  // a caller that wants only the reasons a run is refused (Dr.Pelmo).
  bool migrate_lines = true;
};

enum class ConvertOutcome {
  kTooShort,    // fewer than 11 lines
  kCancelled,   // Cancel at the confirmation or at the folder dialog
  kWritten,     // everything written
  kChecked,     // a dry run found nothing that stops a run
  kAlready210,  // the chosen file is a 2.10 base file already: nothing to convert
};

// The conversion of the chosen base file (from the dialog, a drop or the command line). The final
// message is the two lines of a finished conversion and a third naming the destination folder.
//
// Everything it will write is planned first (text/write_plan.h): the data folder and any folder
// a data name holds, the seven ".kmd" files and the ".kmc" file, all beneath the destination and
// never through a symbolic link below it. A run is refused, before any question and with nothing
// written, by one EPlanRefused that lists every reason at once: those in what it read (a name
// leading out of the destination, which is then never opened; two names for one ".kmd"; a data
// file holding a NUL or reached through a link that leads out of the character's folder), an
// output over a file it read, and the plan's own problems (a link on the way, a folder at a
// file's name, a read-only target). Each reason about what it read is reported as it is found
// (ConvertPort::Refused and AppendReport); when there is one, the plan's problems are reported
// after them and the refusal is marked reported (its message says only that nothing was
// written); else its message is the plan's problems. The window plans its outputs once the
// folder is chosen: a reason in what was read refuses it before the question. The dry run is
// that plan: the same refusal, or the files a run writes, an existing one as replaced. The
// confirmation names the files a run replaces; each replaced file is kept beside it as "<name>~" (a
// name Encrypt's ".bak" of another file can never take). Then every file is staged in full and all
// are put in place at the end: a failure, or a stop requested by a signal (EStopped), before that
// leaves every target as it was. An output is never more open than its input. File errors propagate
// (EFOpenError, EFCreateError, EChangedAfterCheck, ECommitIncomplete).
//
// Paths are used as given (relative ones stay relative, so that folders deeper than PATH_MAX
// work) and shown absolute in the report.
ConvertOutcome ConvertCharacter(ConvertPort& port, const ConvertOptions& options,
                                const std::filesystem::path& base_file);

// The words a confirmation text adds after the two lines of the question: the files the run will
// replace. Empty when it replaces none. For a front end that asks in words of its own.
std::string_view ReplaceNoticeOf(std::string_view question);

}  // namespace kormo
