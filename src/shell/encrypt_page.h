#pragma once
// The Encrypt page: the direction, the key box with its eye, the list of files with its buttons
// (add, remove, read and save the list), and the button that runs the batch over the list on the
// window's worker thread; while a batch runs, the same button stops it.

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <cstddef>
#include <string_view>

#include "crypt/encrypt_command.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace kormo {

class PageHost;

class EncryptPage final : public QObject, public EncryptPort {
  Q_OBJECT

 public:
  // Builds the page's controls on `page`.
  EncryptPage(QWidget& page, PageHost& host);

  void ButtonEncryptAddClick();
  void ButtonEncryptDeleteClick();
  void ButtonEncryptReadListClick();
  void ButtonEncryptSaveListClick();
  // The batch over the list; while a batch shows as running, a stop before any file is changed.
  void BtnEncryptClick();

  // Work (this page's or another's) shows as running, or no longer: the key box waits with the
  // buttons, and during a batch the button stays enabled as the way to stop it.
  void ShowWorking(bool working);

  // From the worker thread.
  void SetStatus(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  void Progress(std::size_t done, std::size_t total) override;
  bool CancelRequested() override;

 private:
  void AppendListItems(const QStringList& paths);

  PageHost& host_;
  bool batch_running_ = false;  // from the batch's start until it has ended
  bool stop_offered_ = false;   // BtnEncrypt shows 中止 and stops the batch

  QGroupBox* RadioGroupCrypt = nullptr;
  QButtonGroup* radio_crypt_items_ = nullptr;
  QLabel* LabelEncryptExp2 = nullptr;
  QLineEdit* EditEncryptKey = nullptr;
  QToolButton* show_key_ = nullptr;  // the eye inside EditEncryptKey
  QIcon start_icon_;                 // BtnEncrypt's check, and the stop it shows during a batch
  QIcon stop_icon_;
  QPushButton* ButtonEncryptAdd = nullptr;
  QPushButton* ButtonEncryptDelete = nullptr;
  QPushButton* ButtonEncryptReadList = nullptr;
  QPushButton* ButtonEncryptSaveList = nullptr;
  QPushButton* BtnEncrypt = nullptr;
  QLabel* LabelEcryptExp = nullptr;
  QListWidget* ListEncrypt = nullptr;
};

}  // namespace kormo
