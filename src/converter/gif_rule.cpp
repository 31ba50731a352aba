/*
 * Turns each ".gif" into ".bmp" inside the string, searching from dot to dot.
 */
#include "converter/gif_rule.h"

namespace kormo {

void ReplaceGifFrom(std::string& text, std::size_t start) {
  for (std::size_t i = text.find('.', start); i != std::string::npos; i = text.find('.', i + 1)) {
    if (GifAt(text, i)) {
      text.replace(i + 1, 3, "bmp");
      // Stops on the "p", so the search resumes after it.
      i += 3;
    }
  }
}

std::string ReplaceGifWithBmp(std::string_view line) {
  std::string out(line);
  ReplaceGifFrom(out, 0);
  return out;
}

}  // namespace kormo
