#pragma once
// The Convert page: a button that asks for a 2.00 character's base file (a dropped file works
// too), the ".gif" check box, and the report area the conversion fills as it reads. The
// conversion runs on the window's worker thread; the page answers its port there, each call that
// touches the window carried to the interface thread, and the report reaches its area in large
// pieces rather than entry by entry.

#include <QElapsedTimer>
#include <QObject>
#include <QSemaphore>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "converter/convert_command.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kormo {

class PageHost;
class ReportArea;

class ConvertPage final : public QObject, public ConvertPort {
  Q_OBJECT

 public:
  // Builds the page's controls on `page`.
  ConvertPage(QWidget& page, PageHost& host);

  // The page's button: the shared open dialog, then the conversion of the chosen file.
  void BtnConvClick();
  // The conversion of `base_file` on the worker thread, as if it had been chosen on the page.
  void Convert(const std::filesystem::path& base_file);

  // From the worker thread.
  void AppendReport(std::string_view entry) override;
  bool Confirm(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) override;
  void Progress(std::size_t done, std::size_t total) override;

 private:
  // The shared open dialog: the chosen base file, or nullopt when cancelled.
  std::optional<std::filesystem::path> ChooseBaseFile();
  // Sends the entries not yet shown to the report area and waits until they are there.
  void FlushReport();
  void SendPiece(bool wait);

  PageHost& host_;
  QPushButton* BtnConv = nullptr;
  QCheckBox* CheckReplaceGIF = nullptr;
  QLabel* LabelConvExp = nullptr;
  ReportArea* MemoConv = nullptr;

  std::string pending_;  // UTF-8 entries, each after a "\n" but the first
  std::size_t pending_entries_ = 0;
  QElapsedTimer since_sent_;
  // Pieces on their way to the area: a few, so that a busy machine rarely makes the work wait for
  // the interface thread, and few enough to bound what waits in memory.
  QSemaphore pieces_free_{8};
};

}  // namespace kormo
