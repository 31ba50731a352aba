#pragma once
// Start-up of the window program: the application's title, Qt's own texts in Japanese, the fonts,
// and the rule that the program remembers nothing between runs.

#include <QFont>

class QApplication;

namespace kormo {

// Titles the application, loads Qt's Japanese texts, sets the window font and keeps Qt from
// reading or writing settings. Call once after the QApplication exists.
void PrepareApplication(QApplication& app);

// Loads qtbase_ja from Qt's translations folder into the application. False when it is missing.
bool InstallQtTranslations(QApplication& app);

// Qt's file dialog reads and writes its history in the user's settings, and offers no switch for
// it: settings of the user scope are pointed at a place where nothing can be created or read.
void KeepNoSettings();

// "ＭＳ Ｐゴシック" 12 px, falling back to IPAPGothic; and the fixed-pitch "ＭＳ ゴシック" /
// IPAGothic.
QFont WindowFont();
QFont FixedFont();

}  // namespace kormo
