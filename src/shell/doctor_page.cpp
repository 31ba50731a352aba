/*
 * Shows the findings of a character's diagnosis as a list, with the chosen finding's line below
 * it. Diagnose empties the page and starts a job on the worker thread; the job gets the page as
 * its port, and Progress and ShowDiagnosis carry its calls to the interface thread. Show then
 * stores a copy in shown_ and gives each finding's row its index there, which ShowLine reads back.
 * Copy, save and fix work from that same copy, so shown_, the rows and the buttons must change
 * together, through Clear and Show. The base file is remembered apart from it, so a rerun needs no
 * finished diagnosis.
 */
#include "shell/doctor_page.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "doctor/apply_fixes.h"
#include "doctor/codes.h"
#include "doctor/diagnosis_format.h"
#include "shell/anchors.h"
#include "shell/dialogs.h"
#include "shell/file_drop.h"
#include "shell/page_controls.h"
#include "shell/page_host.h"
#include "shell/qt_text.h"
#include "shell/start_up.h"
#include "shell/worker.h"
#include "text/file_io.h"
#include "text/show_path.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// The finding a row shows, as its index in the diagnosis; rows without it show no finding.
constexpr int kFindingRole = Qt::UserRole;

// The order must match the header labels and the column count of 4 set in the constructor. The
// severity column also carries the finding's index.
enum Column { kSeverityColumn, kFileColumn, kLineColumn, kMessageColumn };

// The list shows severity as an icon alone, so this word serves its tooltip, its accessible text
// and the messages in the memo.
QString SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return QStringLiteral("エラー");
    case Severity::kWarning:
      return QStringLiteral("警告");
    case Severity::kNote:
      break;
  }
  return QStringLiteral("メモ");
}

QIcon SeverityIcon(const QStyle& style, Severity severity) {
  switch (severity) {
    case Severity::kError:
      return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case Severity::kWarning:
      return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case Severity::kNote:
      break;
  }
  return style.standardIcon(QStyle::SP_MessageBoxInformation);
}

// The finding's file as the list shows it: below the base file's folder, or whole.
QString ShownFile(const Diagnosis& d, const Finding& f) {
  // Works on the text of the paths, without touching the disk. With the base file /a/b/base.txt,
  // /a/b/sub/x.txt becomes sub/x.txt, while /a/c/x.txt becomes ../c/x.txt and is therefore shown
  // whole. The result is empty when no relative path exists.
  const fs::path relative = f.path.lexically_relative(d.base_file.parent_path());
  const bool below = !relative.empty() && *relative.begin() != "..";
  return QString::fromUtf8(ShowPath(below ? relative : f.path));
}

// Columns do not count, so several findings on one line belong together. Two findings without a
// line in the same file are equal too, which groups those about the whole file.
bool SamePlace(const Finding& a, const Finding& b) { return a.path == b.path && a.line == b.line; }

}  // namespace

DoctorPage::DoctorPage(QWidget& page, PageHost& host) : QObject(&page), host_(host) {
  BtnDoctor = new QPushButton(QStringLiteral("人格基本ファイルの選択(&S)"), &page);
  BtnDoctor->setObjectName(QStringLiteral("BtnDoctor"));
  BtnDoctor->setGeometry(64, 8, 185, 33);
  BtnDoctor->setAutoDefault(true);
  BtnDoctor->setIcon(page.style()->standardIcon(QStyle::SP_DialogOkButton));

  LabelDoctorFile = new QLabel(&page);
  LabelDoctorFile->setObjectName(QStringLiteral("LabelDoctorFile"));
  // File names may hold characters that look like markup; plain text shows them as written.
  LabelDoctorFile->setTextFormat(Qt::PlainText);
  LabelDoctorFile->setGeometry(256, 6, 296, 17);

  LabelDoctorSummary = new QLabel(&page);
  LabelDoctorSummary->setObjectName(QStringLiteral("LabelDoctorSummary"));
  LabelDoctorSummary->setTextFormat(Qt::PlainText);
  LabelDoctorSummary->setGeometry(256, 24, 296, 17);

  const auto small_button = [&page](const char* name, const QString& caption, int x, int width) {
    auto* button = new QPushButton(caption, &page);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, 42, width, 21);
    // There is nothing to act on yet: Diagnose enables the rerun button, and Show the other three.
    button->setEnabled(false);
    return button;
  };
  BtnDoctorRerun = small_button("BtnDoctorRerun", QStringLiteral("再診断(&R)"), 256, 72);
  BtnDoctorRerun->setToolTip(QStringLiteral("同じ人格をもう一度診断します (F5)"));
  BtnDoctorCopy = small_button("BtnDoctorCopy", QStringLiteral("コピー(&C)"), 330, 72);
  BtnDoctorSave = small_button("BtnDoctorSave", QStringLiteral("保存(&V)..."), 404, 72);
  BtnDoctorFix = small_button("BtnDoctorFix", QStringLiteral("修正(&X)..."), 478, 74);
  BtnDoctorFix->setToolTip(QStringLiteral("機械的に直せる指摘を直します"));

  // The list above the line's text; the author may move the line between them.
  auto* split = new QSplitter(Qt::Vertical, &page);
  split->setObjectName(QStringLiteral("SplitDoctor"));
  split->setChildrenCollapsible(false);
  ListDoctor = new QTreeWidget(split);
  ListDoctor->setObjectName(QStringLiteral("ListDoctor"));
  ListDoctor->setColumnCount(4);
  ListDoctor->setHeaderLabels(
      {QString(), QStringLiteral("ファイル"), QStringLiteral("行"), QStringLiteral("内容")});
  ListDoctor->setRootIsDecorated(false);
  // Qt then measures one row and uses its height for the others, which keeps a long list quick; a
  // row that needed more height would be cut.
  ListDoctor->setUniformRowHeights(true);
  ListDoctor->setSelectionMode(QAbstractItemView::SingleSelection);
  ListDoctor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListDoctor->setAllColumnsShowFocus(true);
  ListDoctor->setColumnWidth(kSeverityColumn, 24);
  ListDoctor->setColumnWidth(kFileColumn, 120);
  ListDoctor->setColumnWidth(kLineColumn, 40);
  ListDoctor->header()->setStretchLastSection(true);
  MemoDoctorLine = new QPlainTextEdit(split);
  MemoDoctorLine->setObjectName(QStringLiteral("MemoDoctorLine"));
  MemoDoctorLine->setReadOnly(true);
  MemoDoctorLine->setFont(FixedFont());
  // Tab moves on to the next control instead of staying in the text.
  MemoDoctorLine->setTabChangesFocus(true);
  split->addWidget(ListDoctor);
  split->addWidget(MemoDoctorLine);
  // Panes are counted by position, so the list has to be added first. Extra height goes to the
  // list; the starting sizes 230 and 80 make up the 310 of the area below.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({230, 80});
  AnchorToAllSides(*split, QRect(0, 64, 552, 310), kPageDesignSize);

  LabelDoctorExp = new QLabel(QStringLiteral("指摘(&F):"), &page);
  LabelDoctorExp->setObjectName(QStringLiteral("LabelDoctorExp"));
  LabelDoctorExp->setTextFormat(Qt::PlainText);
  // The label's Alt+F moves the focus to the list.
  LabelDoctorExp->setBuddy(ListDoctor);
  LabelDoctorExp->adjustSize();
  LabelDoctorExp->move(8, 48);

  connect(BtnDoctor, &QPushButton::clicked, this, &DoctorPage::BtnDoctorClick);
  connect(BtnDoctorRerun, &QPushButton::clicked, this, &DoctorPage::BtnDoctorRerunClick);
  connect(BtnDoctorCopy, &QPushButton::clicked, this, &DoctorPage::BtnDoctorCopyClick);
  connect(BtnDoctorSave, &QPushButton::clicked, this, &DoctorPage::BtnDoctorSaveClick);
  connect(BtnDoctorFix, &QPushButton::clicked, this, &DoctorPage::BtnDoctorFixClick);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &page);
  // F5 acts only while the focus is on this page or one of its controls, which leaves the key free
  // elsewhere in the window.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &DoctorPage::BtnDoctorRerunClick);
  connect(ListDoctor, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowLine(item); });
  // Moving through the list by mouse or keys arrives here, and the item may be null when no row is
  // current. The activation above covers the row that is already current, for which this signal
  // does not come.
  connect(ListDoctor, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ShowLine(item); });
  const auto dropped = [this](const QStringList& files) { Diagnose(QtToPath(files.first())); };
  AcceptFileDrops(page, DropCount::kOne, dropped);
  // The list's viewport lies over the page and is registered on its own, so that a file may be
  // dropped on the rows as well.
  AcceptFileDrops(*ListDoctor->viewport(), DropCount::kOne, dropped);
}

void DoctorPage::BtnDoctorClick() {
  if (host_.Busy()) return;
  host_.RunCommand([this] {
    // The file is chosen before the work starts: the window is idle while its dialog shows.
    if (const std::optional<fs::path> chosen = ChooseBaseFile()) Diagnose(*chosen);
  });
}

void DoctorPage::BtnDoctorRerunClick() {
  if (host_.Busy() || !last_base_) return;
  Diagnose(*last_base_);
}

void DoctorPage::BtnDoctorCopyClick() {
  if (!shown_) return;
  std::string text;
  // Takes all findings, whatever row is selected. Nothing is put between them, so the line ends
  // have to come from FindingLine.
  for (const Finding& f : shown_->findings) text += FindingLine(f);
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

void DoctorPage::BtnDoctorSaveClick() {
  if (!shown_ || host_.Busy()) return;
  host_.RunCommand([this] {
    const std::optional<QString> chosen = host_.PageDialogs().SaveFile(&host_.DialogOwner());
    if (!chosen) return;
    // The name alone decides the format: "result.JSON" gives JSON, any other ending gives the text
    // lines that Copy uses.
    const bool json = chosen->endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    std::string bytes;
    for (const Finding& f : shown_->findings) bytes += json ? FindingJson(f) : FindingLine(f);
    // The content is complete before the file is touched. A diagnosis without findings writes an
    // empty file.
    WriteFileAtomic(QtToPath(*chosen), bytes);
  });
}

void DoctorPage::BtnDoctorFixClick() {
  if (!shown_ || host_.Busy()) return;
  host_.RunCommand([this] {
    std::set<std::string> fixable;
    for (const CodeInfo& c : DiagnosisCodes()) {
      if (c.fixable) fixable.insert(std::string(c.code));
    }
    std::vector<FixedFile> files = PlanFixes(*shown_, fixable);
    // The button is enabled by the findings' codes alone, so the plan can still turn out empty.
    if (files.empty()) {
      host_.PageDialogs().ShowMessage(&host_.DialogOwner(),
                                      QStringLiteral("機械的に直せる指摘はありません"));
      return;
    }
    QString text = QStringLiteral("次のファイルの、指摘のある行を直します。よろしいですか？\n");
    for (const FixedFile& f : files) {
      // ShownFile reads nothing but the path of a finding, so this bare one gives the file the
      // same short name as in the list.
      Finding at;
      at.path = f.path;
      text += QStringLiteral("\n") + ShownFile(*shown_, at);
    }
    if (!host_.PageDialogs().Confirm(&host_.DialogOwner(), text)) return;
    // Copied before Clear, which destroys shown_; the job needs the diagnosis later, on another
    // thread, and keeps its own copy.
    const Diagnosis diagnosed = *shown_;
    // The listed findings describe lines that are about to change, so they leave the page before
    // the writing starts.
    Clear();
    host_.StartWork(QStringLiteral("指摘を直しています…"),
                    [this, diagnosed, files = std::move(files)] {
                      // The order matters: the second step reads the files as fixed, and its
                      // result fills the list again. If the writing throws, the second step is
                      // skipped and the page stays empty.
                      WriteFixes(diagnosed, files);
                      DiagnoseFile(*this, diagnosed.base_file);
                    },
                    {});
  });
}

// A dropped file arrives here directly, so the check for running work is made here as well as in
// the buttons. On a rerun base_file refers to the value inside last_base_ itself: Clear must leave
// last_base_ alone, and the assignment below then changes nothing.
void DoctorPage::Diagnose(const fs::path& base_file) {
  if (host_.Busy()) return;
  Clear();  // a base file that cannot be read leaves no list of another character behind
  last_base_ = base_file;
  BtnDoctorRerun->setEnabled(true);
  LabelDoctorFile->setText(QString::fromUtf8(ShowPath(base_file.filename())));
  LabelDoctorFile->setToolTip(QString::fromUtf8(ShowPath(base_file)));
  // The path is captured by value because the job may outlive the caller's reference.
  host_.StartWork(QStringLiteral("人格を診断しています…"),
                  [this, base_file] { DiagnoseFile(*this, base_file); }, {});
}

std::optional<fs::path> DoctorPage::ChooseBaseFile() {
  const std::optional<QString> chosen = host_.PageDialogs().OpenFile(&host_.DialogOwner());
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

void DoctorPage::Clear() {
  // Goes first, so that a ShowLine call made while the list empties finds no diagnosis and
  // returns. The file label, last_base_ and the rerun button stay, since a rerun is still
  // possible.
  shown_.reset();
  ListDoctor->clear();
  MemoDoctorLine->clear();
  LabelDoctorSummary->clear();
  BtnDoctorCopy->setEnabled(false);
  BtnDoctorSave->setEnabled(false);
  BtnDoctorFix->setEnabled(false);
}

void DoctorPage::Progress(std::size_t done, std::size_t total) {
  // The arguments are captured by reference, so this relies on OnInterfaceThread returning only
  // after the function has run.
  OnInterfaceThread(*this, [&] { host_.ShowProgress(done, total); });
}

void DoctorPage::ShowDiagnosis(const Diagnosis& diagnosis) {
  OnInterfaceThread(*this, [&] { Show(diagnosis); });
}

void DoctorPage::Show(const Diagnosis& diagnosis) {
  Clear();
  // Stored before the rows exist, because ShowLine looks up their indexes here. The argument must
  // not be shown_'s own value, which Clear has just destroyed.
  shown_ = diagnosis;
  const Diagnosis& d = *shown_;
  const QStyle& style = *ListDoctor->style();
  // The rows are collected and added in one call, so the view takes a long list as one insertion.
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(d.findings.size()));
  for (std::size_t i = 0; i < d.findings.size(); ++i) {
    const Finding& f = d.findings[i];
    auto* row = new QTreeWidgetItem;
    row->setIcon(kSeverityColumn, SeverityIcon(style, f.severity));
    row->setToolTip(kSeverityColumn, SeverityWord(f.severity));
    // An icon says nothing to a screen reader; this gives it the word.
    row->setData(kSeverityColumn, Qt::AccessibleTextRole, SeverityWord(f.severity));
    row->setText(kFileColumn, ShownFile(d, f));
    row->setToolTip(kFileColumn, QString::fromUtf8(ShowPath(f.path)));
    if (f.line) row->setText(kLineColumn, QString::number(*f.line));
    QString message = MessageToQt(f.message);
    if (!f.more_lines.empty()) {
      // The suffix is formatted alone and then appended, so a "%1" inside the message itself is
      // never filled in. Three further lines give " (ほか 3 行)".
      message += QStringLiteral(" (ほか %1 行)").arg(f.more_lines.size());
    }
    message += QStringLiteral(" [%1]").arg(QString::fromStdString(f.code));
    row->setTextAlignment(kLineColumn, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(kMessageColumn, message);
    row->setToolTip(kMessageColumn, message);
    // The index travels with the row, so it stays right even if the rows' order changes; it holds
    // as long as shown_ does.
    row->setData(kSeverityColumn, kFindingRole, QVariant::fromValue(static_cast<qulonglong>(i)));
    rows.append(row);
  }
  if (rows.isEmpty()) {
    auto* row = new QTreeWidgetItem;
    row->setText(kMessageColumn, MessageToQt(NoFindingsText()));
    // Enabled but not selectable, and without an index, so ShowLine ignores this row.
    row->setFlags(Qt::ItemIsEnabled);
    rows.append(row);
  }
  ListDoctor->addTopLevelItems(rows);
  BtnDoctorCopy->setEnabled(true);
  BtnDoctorSave->setEnabled(true);
  // One finding with a fixable code is enough. A code that FindCode does not know counts as not
  // fixable.
  BtnDoctorFix->setEnabled(std::any_of(d.findings.begin(), d.findings.end(), [](const Finding& f) {
    const CodeInfo* info = FindCode(f.code);
    return info != nullptr && info->fixable;
  }));
  LabelDoctorSummary->setText(d.findings.empty() ? MessageToQt(NoFindingsText())
                                                 : MessageToQt(SummaryText(d)));
}

// Fills the memo with the place, the line's text and the messages found there, and sets the
// matching rows in bold. A null item, or a row without an index, leaves the memo as it was.
void DoctorPage::ShowLine(QTreeWidgetItem* item) {
  if (item == nullptr || !shown_) return;
  const QVariant index = item->data(kSeverityColumn, kFindingRole);
  if (!index.isValid()) return;
  const Diagnosis& d = *shown_;
  const Finding& chosen = d.findings.at(static_cast<std::size_t>(index.toULongLong()));

  QString text = ShownFile(d, chosen);
  if (chosen.line) {
    text += chosen.column > 0
                ? QStringLiteral(" %1 行目 %2 文字目:\n").arg(*chosen.line).arg(chosen.column)
                : QStringLiteral(" %1 行目:\n").arg(*chosen.line);
    const auto line = d.line_texts.find({chosen.path, *chosen.line});
    // When the diagnosis holds no text for this line, the second line stays empty and the messages
    // still follow.
    if (line != d.line_texts.end()) text += MessageToQt(line->second);
  } else {
    text += QStringLiteral(" (ファイル全体):");
  }
  text += QLatin1Char('\n');
  for (int r = 0; r < ListDoctor->topLevelItemCount(); ++r) {
    QTreeWidgetItem* row = ListDoctor->topLevelItem(r);
    const QVariant i = row->data(kSeverityColumn, kFindingRole);
    const bool same =
        i.isValid() && SamePlace(d.findings.at(static_cast<std::size_t>(i.toULongLong())), chosen);
    for (int c = 0; c < ListDoctor->columnCount(); ++c) {
      QFont font = row->font(c);
      // Set for the other rows too, which takes the bold off the place chosen before.
      font.setBold(same);
      row->setFont(c, font);
    }
    if (same) {
      const Finding& f = d.findings.at(static_cast<std::size_t>(i.toULongLong()));
      // Both values go in with one arg call: in a chain, a "%2" inside the first text would be
      // replaced by the second.
      text += QStringLiteral("\n%1: %2").arg(SeverityWord(f.severity), MessageToQt(f.message));
    }
  }
  if (!chosen.more_lines.empty()) {
    QStringList lines;
    for (const std::size_t l : chosen.more_lines) lines.append(QString::number(l));
    text += QStringLiteral("\n\n同じ指摘のある行: ") + lines.join(QStringLiteral(", "));
  }
  // The new text has to be in place before the mark, whose cursor is a position in this document.
  MemoDoctorLine->setPlainText(text);
  // The finding's place on its line (the memo's second line) is marked.
  QList<QTextEdit::ExtraSelection> marks;
  if (chosen.line && chosen.column > 0) {
    const QTextBlock block = MemoDoctorLine->document()->findBlockByNumber(1);
    // Columns 5 to 8 become positions 4 to 7, so three characters are marked. The block's length
    // counts its closing separator, hence the - 1: on a line of four characters both ends are cut
    // to 4 and nothing is marked.
    const int from = std::min<int>(static_cast<int>(chosen.column) - 1, block.length() - 1);
    const int to = std::min<int>(
        static_cast<int>(std::max(chosen.end_column, chosen.column + 1)) - 1, block.length() - 1);
    if (block.isValid() && to > from) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(block);
      mark.cursor.setPosition(block.position() + from);
      mark.cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
      mark.format.setBackground(QColor(255, 210, 80));
      mark.format.setFontUnderline(true);
      marks.append(mark);
    }
  }
  // Called with an empty list too, which removes the mark of the finding shown before.
  MemoDoctorLine->setExtraSelections(marks);
}

}  // namespace kormo
