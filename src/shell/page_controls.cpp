/*
 * Makes tabs, buttons and labels with an object name, by which FormMain later finds controls to
 * describe them. Each widget is created with a parent, which owns and deletes it.
 */
#include "shell/page_controls.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace kormo {

QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption,
                        const QRect& place) {
  auto* button = new QPushButton(caption, page);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(true);  // Enter on a focused button clicks it
  return button;
}

QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, const QPoint& place,
                  QWidget* buddy) {
  auto* label = new QLabel(caption, page);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  if (buddy != nullptr) label->setBuddy(buddy);
  // The size follows the caption and font at this moment; a caption changed later needs another
  // adjustSize().
  label->adjustSize();
  label->move(place);
  return label;
}

QWidget* MakePage(QTabWidget* pages, const char* name, const QString& caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, caption);
  return page;
}

}  // namespace kormo
