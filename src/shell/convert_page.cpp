#include "shell/convert_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <utility>

#include "shell/anchors.h"
#include "shell/dialogs.h"
#include "shell/file_drop.h"
#include "shell/page_controls.h"
#include "shell/page_host.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/worker.h"
#include "text/write_plan.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// A piece of the report goes to the area when it holds this much, or when it has waited this long:
// few, large insertions cost the area little, and the report still grows while the user watches.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr qint64 kPieceMilliseconds = 100;

}  // namespace

ConvertPage::ConvertPage(QWidget& page, PageHost& host) : QObject(&page), host_(host) {
  BtnConv = MakeButton(&page, "BtnConv", QStringLiteral("人格基本ファイルの選択(&S)"),
                       QRect(64, 8, 185, 33));
  BtnConv->setIcon(page.style()->standardIcon(QStyle::SP_DialogOkButton));
  CheckReplaceGIF = new QCheckBox(QStringLiteral("画像ファイル の .gif を .bmp と置換(&R)"), &page);
  CheckReplaceGIF->setObjectName(QStringLiteral("CheckReplaceGIF"));
  CheckReplaceGIF->setGeometry(256, 24, 249, 17);
  CheckReplaceGIF->setChecked(true);
  MemoConv = new ReportArea(&page);
  MemoConv->setObjectName(QStringLiteral("MemoConv"));
  AnchorToAllSides(*MemoConv, QRect(0, 64, 552, 310), kPageDesignSize);
  LabelConvExp =
      MakeLabel(&page, "LabelConvExp", QStringLiteral("詳細(&D):"), QPoint(8, 48), MemoConv);

  connect(BtnConv, &QPushButton::clicked, this, &ConvertPage::BtnConvClick);
  // A dropped file goes to the host's OpenBaseFile rather than straight to Convert. The report's
  // viewport gets its own handler, as it covers much of the page.
  const auto dropped = [this](const QStringList& files) {
    host_.OpenBaseFile(QtToPath(files.first()));
  };
  AcceptFileDrops(page, DropCount::kOne, dropped);
  AcceptFileDrops(*MemoConv->viewport(), DropCount::kOne, dropped);
  // An elapsed timer has no defined reading until it is started, and AppendReport reads it from
  // the first entry on.
  since_sent_.start();
}

void ConvertPage::BtnConvClick() {
  if (host_.Busy()) return;
  host_.RunCommand([this] {
    // The file is chosen before the work starts: the window is idle while its dialog shows.
    if (const std::optional<fs::path> chosen = ChooseBaseFile()) Convert(*chosen);
  });
}

void ConvertPage::Convert(const fs::path& base_file) {
  // No destination: the folder is asked after the confirmation.
  const ConvertOptions options{std::nullopt, CheckReplaceGIF->isChecked()};
  host_.StartWork(QStringLiteral("人格データを変換しています…"),
                  [this, options, base_file] {
                    try {
                      ConvertCharacter(*this, options, base_file);
                    } catch (const EPlanRefused& e) {
                      FlushReport();
                      // Reported: the report area names every reason and that nothing was
                      // written; the error box would say it twice.
                      if (e.reported()) return;
                      throw;
                    } catch (...) {
                      FlushReport();  // what was found before the error stays in view
                      throw;
                    }
                    FlushReport();
                  },
                  {});
}

std::optional<fs::path> ConvertPage::ChooseBaseFile() {
  FlushReport();
  if (host_.Closing()) return std::nullopt;
  const std::optional<QString> chosen = OnInterfaceThread(
      *this, [this] { return host_.PageDialogs().OpenFile(&host_.DialogOwner()); });
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

// Entries are counted because an empty pending_ does not prove there are none: "" followed by "a"
// must give "\na", an empty line and then "a". The waiting time is checked when an entry arrives,
// not by a timer event, so the tail of a report depends on FlushReport.
void ConvertPage::AppendReport(std::string_view entry) {
  if (pending_entries_ > 0) pending_ += '\n';
  pending_ += entry;
  ++pending_entries_;
  if (pending_.size() >= kPieceBytes || since_sent_.elapsed() >= kPieceMilliseconds) {
    SendPiece(false);
  }
}

void ConvertPage::FlushReport() {
  if (pending_entries_ > 0) SendPiece(true);
}

void ConvertPage::SendPiece(bool wait) {
  // The area makes lines of the piece as it would of each entry one by one.
  std::string piece;
  piece.swap(pending_);
  // The swap left pending_ without its buffer; reserving the size of the piece just taken spares
  // the next one most of the regrowth.
  pending_.reserve(piece.size());
  pending_entries_ = 0;
  since_sent_.restart();
  ReportArea& report = *MemoConv;
  const auto append = [&report](std::string& text) { report.AppendLines(std::move(text)); };
  // On the interface thread the piece must be appended directly: the semaphore is released by
  // calls that this thread's event loop runs, so waiting for it here could block for good.
  if (wait || QThread::currentThread() == thread()) {
    OnInterfaceThread(*this, [&] { append(piece); });
    return;
  }
  // With eight pieces queued the worker stops here until one is appended. At about 1 MiB a piece,
  // that keeps roughly 8 MiB in flight, more if single entries are very large.
  pieces_free_.acquire();
  QMetaObject::invokeMethod(
      this,
      [this, append, piece = std::move(piece)]() mutable {
        append(piece);
        pieces_free_.release();
      },
      Qt::QueuedConnection);
}

bool ConvertPage::Confirm(std::string_view text) {
  FlushReport();
  const QString shown = MessageToQt(text);
  return OnInterfaceThread(*this, [&] {
    // The cancel request is read after the wait, so one made in the meantime is seen. The answer
    // is then false without a dialog, the same as when the user declines.
    host_.AwaitCloseQuestion();
    return !host_.CancelRequested() && host_.PageDialogs().Confirm(&host_.DialogOwner(), shown);
  });
}

void ConvertPage::ShowMessage(std::string_view text) {
  FlushReport();
  const QString shown = MessageToQt(text);
  OnInterfaceThread(*this, [&] { ShowOutcome(host_, shown); });
}

// A cancel request and a dismissed dialog both come back as nullopt, so the conversion cannot tell
// them apart.
std::optional<fs::path> ConvertPage::ChooseDestinationFolder(const fs::path& start) {
  FlushReport();
  const QString from = PathToQt(start);
  const std::optional<QString> chosen = OnInterfaceThread(*this, [&]() -> std::optional<QString> {
    host_.AwaitCloseQuestion();
    if (host_.CancelRequested()) return std::nullopt;
    return host_.PageDialogs().ChooseFolder(&host_.DialogOwner(), from);
  });
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

void ConvertPage::Progress(std::size_t done, std::size_t total) {
  PostProgress(*this, host_, done, total);
}

}  // namespace kormo
