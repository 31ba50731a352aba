#pragma once
// The language of the messages the commands word themselves (refusals, limits, findings, hints):
// Japanese for the window and the web page, which are Japanese throughout; a front end that
// follows the user's locale (kormo-cli) chooses English under any locale but a ja one. Each such
// text is written once with both forms beside each other: Msg("…は空です", "… is empty").
//
// The texts the file formats and the pages fix (the report's words and migration findings, the
// completion and status texts, "ファイル … は開けません" and "ファイル … を作成できません", the
// Analyzer's refusal) are plain constants and never go through Msg: they read the same in every
// language.

#include <string>
#include <string_view>

namespace kormo {

enum class MessageLanguage { kJapanese, kEnglish };

// Chosen once by the front end before any command runs; Japanese until then.
void SetMessageLanguage(MessageLanguage language);
MessageLanguage CurrentMessageLanguage();

// `japanese` or `english`, as the front end chose.
std::string Msg(std::string_view japanese, std::string_view english);

}  // namespace kormo
