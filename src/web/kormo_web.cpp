// The web page's door to the commands: each page's command bound for JavaScript. Files live in the
// module's memory file system, where the page (or a test) puts the author's files before a call
// and reads the results after it; the commands reach them through the host's file system, the one
// path every front end takes. Results come back as plain objects; a failure is a field, never a
// thrown JavaScript error, so that the page shows every message as the window would.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "core/crypt_key.h"
#include "core/finding.h"
#include "core/kormo_error.h"
#include "core/version.h"
#include "crypt/encrypt_command.h"
#include "doctor/diagnose_character.h"
#include "doctor/diagnosis_format.h"
#include "text/file_system.h"
#include "text/utf8.h"
#include "text/write_plan.h"
#include "web/page_file_system.h"

namespace kormo::web {
namespace {

namespace fs = std::filesystem;
using emscripten::val;

// Every command of the page reaches its files through this one.
PageFileSystem& PageFiles() {
  static PageFileSystem files;
  return files;
}

val Strings(const std::vector<std::string>& texts) {
  val out = val::array();
  for (const std::string& t : texts) out.call<void>("push", t);
  return out;
}

// A copy of `bytes` as a new Uint8Array (a JavaScript string would be read as UTF-8).
val Bytes(std::string_view bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const unsigned char*>(bytes.data())));
}

// A copy of `values` as a new Uint32Array.
val Uint32s(const std::vector<std::uint32_t>& values) {
  return val::global("Uint32Array")
      .new_(emscripten::typed_memory_view(values.size(), values.data()));
}

// Calls `progress(done, total)` when the page gave a function.
void Tell(const val& progress, std::size_t done, std::size_t total) {
  if (progress.typeOf().as<std::string>() == "function") {
    progress(static_cast<double>(done), static_cast<double>(total));
  }
}

class PageConvertPort final : public ConvertPort {
 public:
  explicit PageConvertPort(val progress) : progress_(std::move(progress)) {}

  // The report is kept as one text, with where each entry ends: it crosses to JavaScript in one
  // piece however many entries it has.
  void AppendReport(std::string_view entry) override {
    report.append(entry);
    report_ends.push_back(static_cast<std::uint32_t>(report.size()));
  }
  // The page confirmed before it asked for the real run.
  bool Confirm(std::string_view) override { return true; }
  void ShowMessage(std::string_view text) override { message = text; }
  void WouldWrite(const fs::path& path) override { would_write.push_back(path.string()); }
  void Progress(std::size_t done, std::size_t total) override { Tell(progress_, done, total); }

  std::string report;
  std::vector<std::uint32_t> report_ends;
  std::vector<std::string> would_write;
  std::string message;

 private:
  val progress_;
};

const char* OutcomeName(ConvertOutcome outcome) {
  switch (outcome) {
    case ConvertOutcome::kTooShort:
      return "tooShort";
    case ConvertOutcome::kCancelled:
      return "cancelled";
    case ConvertOutcome::kWritten:
      return "written";
    case ConvertOutcome::kChecked:
      return "checked";
    case ConvertOutcome::kAlready210:
      return "already210";
  }
  return "unknown";
}

// The command's error for the page: its message, as the window's error box shows it.
std::string ErrorText(const std::exception& e) { return e.what(); }

// Convert: the character whose base file is `base_file`, written under `out_dir` (a dry run
// writes nothing and lists what a run would write). Returns {outcome, report, reportEnds, message,
// wouldWrite, error}: `report` the entries' UTF-8 bytes one after another, `reportEnds` where each
// entry ends in them.
val Convert(const std::string& base_file, const std::string& out_dir, bool replace_gif,
            bool dry_run, val progress) {
  ScopedFileSystem page_files(PageFiles());
  PageConvertPort port(std::move(progress));
  ConvertOptions options;
  options.destination_root = fs::path(out_dir);
  options.replace_gif = replace_gif;
  options.dry_run = dry_run;
  val result = val::object();
  std::string error;
  std::string outcome;
  try {
    outcome = OutcomeName(ConvertCharacter(port, options, fs::path(base_file)));
  } catch (const EPlanRefused& e) {
    // Reported: the report names every reason. Else the reasons are the error's message.
    if (e.reported()) {
      outcome = "refused";
    } else {
      error = ErrorText(e);
    }
  } catch (const std::exception& e) {
    error = ErrorText(e);
  }
  result.set("outcome", error.empty() ? outcome : "error");
  result.set("report", Bytes(port.report));
  result.set("reportEnds", Uint32s(port.report_ends));
  result.set("message", port.message);
  result.set("wouldWrite", Strings(port.would_write));
  result.set("error", error);
  return result;
}

val FindingObject(const Finding& f, const Diagnosis& d) {
  val o = val::object();
  o.set("path", f.path.string());
  o.set("line", f.line ? val(static_cast<double>(*f.line)) : val::null());
  o.set("severity", std::string(SeverityName(f.severity)));
  o.set("code", f.code);
  o.set("message", f.message);
  std::string text;
  if (f.line) {
    const auto it = d.line_texts.find({f.path, *f.line});
    if (it != d.line_texts.end()) text = it->second;
  }
  o.set("text", text);
  o.set("column", f.column ? val(static_cast<double>(f.column)) : val::null());
  o.set("endColumn", f.end_column ? val(static_cast<double>(f.end_column)) : val::null());
  val more = val::array();
  for (const std::size_t line : f.more_lines) more.call<void>("push", static_cast<double>(line));
  o.set("moreLines", more);
  // The lines kormo-cli check prints, without their line break.
  std::string gnu = FindingLine(f);
  gnu.pop_back();
  o.set("gnu", gnu);
  std::string json = FindingJson(f);
  json.pop_back();
  o.set("json", json);
  return o;
}

// Dr.Pelmo: the diagnosis of the character whose base file is `base_file`. Returns {findings,
// summary, error}; each finding carries its line's text and its one-line and JSON forms, as
// `kormo-cli check` prints them.
val Diagnose(const std::string& base_file, val progress) {
  ScopedFileSystem page_files(PageFiles());
  val result = val::object();
  val findings = val::array();
  std::string summary;
  std::string error;
  try {
    const Diagnosis d = DiagnoseCharacter(
        fs::path(base_file),
        [&progress](std::size_t done, std::size_t total) { Tell(progress, done, total); });
    for (const Finding& f : d.findings) findings.call<void>("push", FindingObject(f, d));
    summary = d.findings.empty() ? NoFindingsText() : SummaryText(d);
  } catch (const std::exception& e) {
    error = ErrorText(e);
  }
  result.set("findings", findings);
  result.set("summary", summary);
  result.set("error", error);
  return result;
}

class PageEncryptPort final : public EncryptPort {
 public:
  explicit PageEncryptPort(val progress) : progress_(std::move(progress)) {}
  void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
  void ShowMessage(std::string_view text) override { message = text; }
  void Progress(std::size_t done, std::size_t total) override { Tell(progress_, done, total); }

  std::vector<std::string> statuses;
  std::string message;

 private:
  val progress_;
};

// Encrypt or decrypt the files `items` in place with the key typed in the page (UTF-8 text, taken
// to cp932 exactly, as every front end takes a key). Returns {done, statuses, message, error,
// problems}.
val Crypt(val items, bool decrypt, const std::string& key_text, val progress) {
  ScopedFileSystem page_files(PageFiles());
  PageEncryptPort port(std::move(progress));
  EncryptRequest request;
  request.items = emscripten::vecFromJSArray<std::string>(items);
  request.mode = decrypt ? TCryptMode::cmDecrypt : TCryptMode::cmEncrypt;
  std::string error;
  std::vector<std::string> problems;
  bool done = false;
  try {
    request.key = KeyFromText(key_text);
    CheckEncryptKey(port, request);
    done = RunEncryptBatch(port, request);
  } catch (const EPlanRefused& e) {
    error = e.what();
    for (const PlanProblem& problem : e.problems()) problems.push_back(problem.message);
  } catch (const std::exception& e) {
    error = ErrorText(e);
  }
  val result = val::object();
  result.set("done", done);
  result.set("statuses", Strings(port.statuses));
  result.set("message", port.message);
  result.set("error", error);
  result.set("problems", Strings(problems));
  return result;
}

// The Analyzer's two commands on the text area's text (UTF-8, as the page holds it; characters
// cp932 lacks become "?", as in the window). Returns {text, error}: on an error the area keeps
// its text and the page shows the message.
val AnalyzerResult(const std::string& text, const std::string& error) {
  val result = val::object();
  result.set("text", text);
  result.set("error", error);
  return result;
}

val Analyze(const std::string& area_utf8) {
  try {
    return AnalyzerResult(Cp932ToUtf8(AnalyzeText(Utf8ToCp932(area_utf8))), "");
  } catch (const EInvalidKormoScript&) {
    return AnalyzerResult("", std::string(kUnclosedBracesText));
  } catch (const std::exception& e) {
    return AnalyzerResult("", ErrorText(e));
  }
}

val Linize(const std::string& area_utf8) {
  try {
    return AnalyzerResult(Cp932ToUtf8(LinizeText(Utf8ToCp932(area_utf8))), "");
  } catch (const std::exception& e) {
    return AnalyzerResult("", ErrorText(e));
  }
}

// The same commands on cp932 bytes, for the byte-for-byte comparison with kormo-cli.

val BytesResult(const std::string& bytes, const std::string& error) {
  val result = val::object();
  result.set("bytes", Bytes(bytes));
  result.set("error", error);
  return result;
}

val AnalyzeBytes(const std::string& area) {
  try {
    return BytesResult(AnalyzeText(area), "");
  } catch (const EInvalidKormoScript&) {
    return BytesResult("", std::string(kUnclosedBracesText));
  } catch (const std::exception& e) {
    return BytesResult("", ErrorText(e));
  }
}

val LinizeBytes(const std::string& area) {
  try {
    return BytesResult(LinizeText(area), "");
  } catch (const std::exception& e) {
    return BytesResult("", ErrorText(e));
  }
}

std::string Version() { return WindowVersionText(); }

}  // namespace
}  // namespace kormo::web

EMSCRIPTEN_BINDINGS(kormo) {
  // The toolchain starts with a umask of 0777, which would give every new file no permission at
  // all: files are made as a login shell would make them.
  ::umask(022);
  emscripten::function("convert", &kormo::web::Convert);
  emscripten::function("diagnose", &kormo::web::Diagnose);
  emscripten::function("crypt", &kormo::web::Crypt);
  emscripten::function("analyze", &kormo::web::Analyze);
  emscripten::function("linize", &kormo::web::Linize);
  emscripten::function("analyzeBytes", &kormo::web::AnalyzeBytes);
  emscripten::function("linizeBytes", &kormo::web::LinizeBytes);
  emscripten::function("version", &kormo::web::Version);
}
