#pragma once
// What a screen reader says for the window's controls: each control is named as its caption or
// its label reads, without the access key, and carries a short description of what it does.

#include <QString>

class QWidget;

namespace kormo {

// A caption as it is spoken: the access key "(&A)" and a closing ":" dropped, a lone "&" removed.
// Example: SpokenCaption("鍵(&K):") == "鍵"
QString SpokenCaption(const QString& caption);

// Names every button below `root` after its caption, and every control a label points at after
// that label, unless it already has a name.
void NameAfterCaptions(QWidget& root);

}  // namespace kormo
