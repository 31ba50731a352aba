#pragma once
// A diagnosis's findings as the tools around an author read them: the compilers' one-line form
// for editors and terminals, JSON lines for scripts, SARIF 2.1.0 for code hosts, and the
// annotation commands of GitHub Actions. kormo-cli check, the window's copy and save, and the web
// page all print through here.

#include <span>
#include <string>
#include <string_view>

#include "core/finding.h"

namespace kormo {

// The version of the JSON lines: a new field keeps it, a changed or removed one raises it.
inline constexpr int kDiagnosticsJsonVersion = 1;

// "FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]", or "FILE: SEVERITY: MESSAGE [CODE]" for a finding
// about the whole file; a merged finding adds how many more lines have it and the first of them.
// `color`: the place bold, the severity in its colour (ANSI escapes). Ends with "\n".
// Example: "Chara/talk.kmd:3:7: error: {} の数が合っていません [braces]\n"
std::string FindingLine(const Finding& f, bool color = false);

// One JSON object and "\n": {"version":1,"path":…,"line":…,"column":…,"end_column":…,
// "severity":…,"code":…,"message":…,"more_lines":[…]}; line and columns are null for a finding
// about the whole file.
std::string FindingJson(const Finding& f);

// "::error file=F,line=L,col=C,endColumn=E,title=CODE::MESSAGE\n" (warning, notice), escaped as
// the runner's workflow commands require.
std::string FindingGithub(const Finding& f);

// A whole SARIF 2.1.0 log of one run with every code as a rule, and "\n".
std::string SarifLog(std::span<const Finding> findings);

// A host `path` as given ("/" between parts) as a SARIF URI reference: "%" escapes for every
// byte but the unreserved ones and "/"; an absolute path becomes a "file://" URI.
std::string PathUri(std::string_view path);

}  // namespace kormo
