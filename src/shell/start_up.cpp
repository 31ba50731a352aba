/*
 * Sets up what is global to the application before a window is built: names, icon, settings paths,
 * translations and default font. PrepareApplication runs the other functions in turn and treats
 * missing translations as a warning, not a failure. The settings paths must be changed before a
 * QSettings object exists, since Qt does not apply the change to existing ones.
 */
#include "shell/start_up.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <QtDebug>

namespace kormo {
namespace {

// Texts Qt 6 moved to a context that Qt's Japanese translations do not have yet: the kind column
// of the file dialog ("Folder"; a file's kind comes from the MIME database in the user's language).
class FileKindTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // QTranslator counts as empty while no file is loaded; the texts here are in the code, so it has
  // to say otherwise.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    // A null string means "not translated here", and Qt goes on to the next translator. "Folder"
    // in this context gives "フォルダ"; the same word in another context falls through.
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* source;
      const char* japanese;
    } kTexts[] = {{"Folder", "フォルダ"}, {"Unknown", "不明"}};
    for (const auto& text : kTexts) {
      if (qstrcmp(source, text.source) == 0) return QString::fromUtf8(text.japanese);
    }
    return {};
  }
};

}  // namespace

void PrepareApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("kormo-utilities"));
  QApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  QApplication::setWindowIcon(ApplicationIcon());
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
  // Qt asks the translator installed last first, so these texts come before qtbase_ja. They are
  // installed only when qtbase_ja was loaded, and the application owns both translators.
  QApplication::installTranslator(new FileKindTexts(&app));
  return true;
}

void KeepNoSettings() {
  // "/dev/null" is a file, so no folder can be made below it, not even by root.
  const QString nowhere = QStringLiteral("/dev/null/kormo-utilities");
  // Format and scope are set separately in Qt, so each of the four pairs needs its own call.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, nowhere);
}

QIcon ApplicationIcon() {
  const QString svg = QString::fromLatin1(kApplicationId) + QStringLiteral(".svg");
  const QString installed =
      QCoreApplication::applicationDirPath() +
      QStringLiteral("/" KORMO_DATA_FROM_BIN "/icons/hicolor/scalable/apps/") + svg;
  const QIcon fallback(QFileInfo::exists(installed) ? installed : QStringLiteral(":/icons/") + svg);
  return QIcon::fromTheme(QString::fromLatin1(kApplicationId), fallback);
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
  // Used when neither family is installed: Qt then looks for another monospaced font.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  return font;
}

}  // namespace kormo
