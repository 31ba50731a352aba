/*
 * Converts between QString and UTF-8, cp932 and host paths; the last two pass through UTF-16. The
 * Raw functions leave line breaks alone, and the plain cp932 pair adds the change of breaks on top
 * of them.
 */
#include "shell/qt_text.h"

#include "text/cp932.h"

namespace kormo {
namespace {

QString FromUtf16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToUtf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

QString BreaksToNewline(QString text) {
  // CR LF goes first: replacing every CR before it would turn "a\r\nb" into "a\n\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

QString MessageToQt(std::string_view utf8) {
  return BreaksToNewline(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString StatusToQt(std::string_view utf8) {
  QString text = MessageToQt(utf8);
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QString Cp932ToQt(std::string_view cp932) { return BreaksToNewline(Cp932ToQtRaw(cp932)); }

std::string QtToCp932(const QString& text) {
  QString crlf = text;
  // The text must hold bare "\n" breaks, as an existing "\r\n" would come out as "\r\r\n".
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return QtToCp932Raw(crlf);
}

QString Cp932ToQtRaw(std::string_view cp932) { return FromUtf16(DecodeCp932(cp932)); }

std::string QtToCp932Raw(const QString& text) { return EncodeCp932(ToUtf16(text)); }

std::filesystem::path QtToPath(const QString& path) { return std::filesystem::path(ToUtf16(path)); }

QString PathToQt(const std::filesystem::path& path) { return FromUtf16(path.u16string()); }

}  // namespace kormo
