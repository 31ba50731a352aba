#pragma once
// Dialogs answered from queues, remembering what was shown.

#include <QList>
#include <QStringList>
#include <optional>

#include "shell/dialogs.h"

namespace kormo {

struct FakeDialogs final : Dialogs {
  QList<std::optional<QString>> open_answers;  // empty queue: cancelled
  QList<std::optional<QString>> save_answers;
  QList<std::optional<QString>> folder_answers;  // empty queue: cancelled
  QList<bool> confirm_answers;                   // empty queue: Cancel
  int open_count = 0;
  int save_count = 0;
  QStringList folder_starts;  // where each folder dialog opened
  QStringList messages;
  QStringList confirms;
  QStringList errors;

  std::optional<QString> OpenFile(QWidget*) override {
    ++open_count;
    return open_answers.isEmpty() ? std::nullopt : open_answers.takeFirst();
  }
  std::optional<QString> SaveFile(QWidget*) override {
    ++save_count;
    return save_answers.isEmpty() ? std::nullopt : save_answers.takeFirst();
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString& start) override {
    folder_starts.append(start);
    return folder_answers.isEmpty() ? std::nullopt : folder_answers.takeFirst();
  }
  void ShowMessage(QWidget*, const QString& text) override { messages.append(text); }
  bool Confirm(QWidget*, const QString& text) override {
    confirms.append(text);
    return !confirm_answers.isEmpty() && confirm_answers.takeFirst();
  }
  void ShowError(QWidget*, const QString& text) override { errors.append(text); }
};

}  // namespace kormo
