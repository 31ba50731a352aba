/*
 * Strips access-key marks from captions and sets the result as the accessible name of buttons and
 * label buddies that have none.
 */
#include "shell/accessible_names.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

namespace kormo {

QString SpokenCaption(const QString& caption) {
  static const QRegularExpression access_key(QStringLiteral("\\(&.\\)"));
  QString spoken = caption;
  spoken.remove(access_key);
  // "&&" is a literal ampersand: U+0001 holds its place while lone marks go, so "A&&B" ends as
  // "A&B".
  spoken.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  spoken.remove(QLatin1Char('&'));
  spoken.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  spoken = spoken.trimmed();
  // U+FF1A is the full-width colon.
  if (spoken.endsWith(QLatin1Char(':')) || spoken.endsWith(QChar(0xFF1A))) spoken.chop(1);
  return spoken.trimmed();
}

void NameAfterCaptions(QWidget& root) {
  for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
    if (button->accessibleName().isEmpty() && !button->text().isEmpty()) {
      button->setAccessibleName(SpokenCaption(button->text()));
    }
  }
  // Runs after the buttons, so a captioned button keeps its own name even as a buddy.
  for (QLabel* label : root.findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (buddy != nullptr && buddy->accessibleName().isEmpty()) {
      buddy->setAccessibleName(SpokenCaption(label->text()));
    }
  }
}

}  // namespace kormo
