#include "shell/start_up.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <QtDebug>

namespace kormo {

void PrepareApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("kormo-utilities"));
  QApplication::setDesktopFileName(QStringLiteral("org.kormo.utilities"));
  KeepNoSettings();
  if (!InstallQtTranslations(app)) {
    qWarning(
        "kormo-utilities: Qt's Japanese texts (qtbase_ja) were not found; Qt's dialogs show "
        "English");
  }
  QApplication::setFont(WindowFont());
}

bool InstallQtTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QApplication::installTranslator(translator);
  return true;
}

void KeepNoSettings() {
  // "/dev/null" is a file, so no folder can be made below it, not even by root.
  const QString nowhere = QStringLiteral("/dev/null/kormo-utilities");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, nowhere);
}

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
  font.setPixelSize(12);
  return font;
}

QFont FixedFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  return font;
}

}  // namespace kormo
