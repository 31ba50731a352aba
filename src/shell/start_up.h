#pragma once
// Start-up of the window program: the application's title, Qt's own texts in Japanese, the fonts,
// and the rule that the program remembers nothing between runs.

#include <QFont>
#include <QIcon>

class QApplication;

namespace kormo {

// "org.kormo.utilities": the desktop entry's name without ".desktop", the icon's and the
// metainfo's.
inline constexpr char kApplicationId[] = "org.kormo.utilities";

// Titles the application, gives it its icon, loads Qt's Japanese texts, sets the window font and
// keeps Qt from reading or writing settings. Call once after the QApplication exists.
void PrepareApplication(QApplication& app);

// Loads qtbase_ja from Qt's translations folder into the application. False when it is missing.
bool InstallQtTranslations(QApplication& app);

// Qt's file dialog reads and writes its history in the user's settings, and offers no switch for
// it: settings of the user scope are pointed at a place where nothing can be created or read.
void KeepNoSettings();

// "ＭＳ Ｐゴシック" 12 px, falling back to IPAPGothic; and the fixed-pitch "ＭＳ ゴシック" /
// IPAGothic.
QFont WindowFont();

// The program's icon: the desktop theme's, else the SVG installed with the program (found from
// the program's own folder, so that any install prefix works), else the copy built into it.
QIcon ApplicationIcon();
QFont FixedFont();

}  // namespace kormo
