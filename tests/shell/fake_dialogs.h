#pragma once
// Dialogs answered from queues, remembering what was shown.

#include <QFile>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/dialogs.h"

namespace kormo {

struct FakeDialogs final : Dialogs {
  QList<std::optional<QString>> open_answers;  // empty queue: cancelled
  QList<std::optional<QString>> save_answers;
  QList<std::vector<std::string>> add_answers;   // the Add dialog's answers, paths as bytes
  QList<std::optional<QString>> folder_answers;  // empty queue: cancelled
  QList<bool> confirm_answers;                   // empty queue: Cancel
  int open_count = 0;
  QList<FileChoice> open_choices;  // what each open dialog was for
  int save_count = 0;
  QStringList folder_starts;  // where each folder dialog opened
  QStringList messages;
  QStringList confirms;
  QStringList errors;
  QStringList guides;  // the guides opened
  // Every box and question in the order shown: "message: …", "confirm: …", "error: …",
  // "ask: …" (the close question), "withdrawn".
  QStringList shown;
  // The close question waiting for its answer (no answer queued in confirm_answers).
  std::function<void(bool)> pending_close_answer;
  // Runs (once) as the confirmation numbered `at_confirm_index` (from 0) is shown, before it is
  // answered: what the user or another program does while the box is open.
  std::function<void()> at_confirm;
  int at_confirm_index = 0;

  // Answers the close question that waits.
  void AnswerCloseQuestion(bool stop) {
    auto answered = std::move(pending_close_answer);
    pending_close_answer = nullptr;
    if (answered) answered(stop);
  }

  std::optional<QString> OpenFile(QWidget*, FileChoice choice) override {
    ++open_count;
    open_choices.append(choice);
    return open_answers.isEmpty() ? std::nullopt : open_answers.takeFirst();
  }
  // The Add dialog answers from add_answers (paths as bytes) when one is queued, else from
  // open_answers like the open dialog; it counts as an open dialog for kEncryptItem.
  std::vector<std::string> ChooseFilesToAdd(QWidget* parent) override {
    if (!add_answers.isEmpty()) {
      ++open_count;
      open_choices.append(FileChoice::kEncryptItem);
      return add_answers.takeFirst();
    }
    const std::optional<QString> path = OpenFile(parent, FileChoice::kEncryptItem);
    if (!path) return {};
    return {QFile::encodeName(*path).toStdString()};
  }
  std::optional<QString> SaveFile(QWidget*) override {
    ++save_count;
    return save_answers.isEmpty() ? std::nullopt : save_answers.takeFirst();
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString& start) override {
    folder_starts.append(start);
    return folder_answers.isEmpty() ? std::nullopt : folder_answers.takeFirst();
  }
  void ShowMessage(QWidget*, const QString& text) override {
    messages.append(text);
    shown.append(QStringLiteral("message: ") + text);
  }
  bool Confirm(QWidget*, const QString& text) override {
    confirms.append(text);
    shown.append(QStringLiteral("confirm: ") + text);
    if (at_confirm && confirms.size() == at_confirm_index + 1) std::exchange(at_confirm, {})();
    return !confirm_answers.isEmpty() && confirm_answers.takeFirst();
  }
  void ShowError(QWidget*, const QString& text) override {
    errors.append(text);
    shown.append(QStringLiteral("error: ") + text);
  }
  // Answered at once from confirm_answers when one is queued; else it waits.
  void AskToClose(QWidget*, const QString& text, std::function<void(bool)> answered) override {
    confirms.append(text);
    shown.append(QStringLiteral("ask: ") + text);
    if (!confirm_answers.isEmpty()) {
      answered(confirm_answers.takeFirst());
    } else {
      pending_close_answer = std::move(answered);
    }
  }
  void WithdrawCloseQuestion() override {
    if (!pending_close_answer) return;
    pending_close_answer = nullptr;
    shown.append(QStringLiteral("withdrawn"));
  }
  bool OpenGuide(const QString& path) override {
    guides.append(path);
    return true;
  }
};

}  // namespace kormo
