/*
 * Keeps one process-wide language in an atomic, which Msg reads afresh on each call to pick a
 * wording.
 */
#include "text/message_language.h"

#include <atomic>

namespace kormo {
namespace {

std::atomic<MessageLanguage> g_language{MessageLanguage::kJapanese};

}  // namespace

void SetMessageLanguage(MessageLanguage language) { g_language.store(language); }

MessageLanguage CurrentMessageLanguage() { return g_language.load(); }

std::string Msg(std::string_view japanese, std::string_view english) {
  // Copies the chosen text, so a later language change leaves strings already returned as they
  // were.
  return std::string(CurrentMessageLanguage() == MessageLanguage::kJapanese ? japanese : english);
}

}  // namespace kormo
