#pragma once
// The bridges between Qt's strings and the program's text forms: UTF-8 messages, cp932 text of the
// text areas and the clipboard, and host paths. cp932 always goes through the program's own codec.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace kormo {

// A UTF-8 message as Qt shows it: CR LF (and a lone CR) become "\n".
QString MessageToQt(std::string_view utf8);
// A UTF-8 status text on one line: every line break becomes a blank.
QString StatusToQt(std::string_view utf8);

// cp932 text with CR LF breaks as a text area holds it ("\n" between lines); and back.
QString Cp932ToQt(std::string_view cp932);
std::string QtToCp932(const QString& text);
// The same without touching line breaks (the clipboard, the key).
QString Cp932ToQtRaw(std::string_view cp932);
std::string QtToCp932Raw(const QString& text);

std::filesystem::path QtToPath(const QString& path);
QString PathToQt(const std::filesystem::path& path);

}  // namespace kormo
