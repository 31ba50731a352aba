/*
 * Holds the fixed table of diagnosis codes and answers three questions about it: the full list in
 * order, the row of one exact code, and the code closest to a misspelt one. The table is constant
 * with static storage, so the spans, pointers and string views handed out stay valid for the whole
 * run. Lookups scan the rows from the top, so row order matters twice: it is the order a listing
 * gets, and it decides which code wins when two are equally close to the typed text.
 */
#include "doctor/codes.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "doctor/spelling.h"

namespace kormo {
namespace {

// One-letter names for the severity column of the table below. The diagnoser passes a severity of
// its own with the findings it adds and does not read this column, so a change of severity has to
// be made in both places or the listed and the reported severity disagree.
constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;
constexpr Severity N = Severity::kNote;

// Columns follow the field order of CodeInfo. Adjacent literals join with nothing between them, so
// one displayed line may span several literals and ends only at a "\n". A comma lost between the
// last two columns still compiles: the Japanese summary swallows the explanation, which is left
// empty. Backslashes are doubled, so "\\(" is shown as \( to the author. The codes must match the
// strings the checks pass when they add a finding; nothing here ties the two together, so rename
// both at once.
constexpr CodeInfo kCodes[] = {
    // The base file.
    {"layout-200", N, false, "a 2.00 base file: Convert migrates the character to 2.10",
     "2.00 の人格基本ファイル (Convert で 2.10 に変換します)",
     "2.00 の人格基本ファイルです。2.10 のエンジンはこのままでは読めません。\n"
     "データファイルの行は、Convert が人の目を必要とするもの (廃止・変更されたタグ、{} の数) "
     "だけを診断します。\n"
     "直し方: Convert ページ (kormo-cli convert) で 2.10 に変換し、できた .kmc "
     "をもう一度診断します。\n"},
    {"layout-200-kmc", W, false, "a 2.00 base file named .kmc: convert it before using it",
     "拡張子が .kmc の 2.00 人格基本ファイル",
     "拡張子は 2.10 の .kmc ですが、中身は 2.00 の人格基本ファイルです (1 行目が version "
     "でなく、2.10 のキーもありません)。\n"
     "2.10 のエンジンはこのファイルを読めません。\n"
     "直し方: 拡張子を .txt に戻して Convert で変換します。\n"},
    {"base-too-short", E, false, "a 2.00 base file of fewer than 11 lines",
     "2.00 の人格基本ファイルが 11 行未満",
     "2.00 の人格基本ファイルには、名前・フォルダ・7 つのデータファイル名・画像名の 11 "
     "行が必要です。\n"
     "直し方: 足りない行を書き足します。\n"},
    {"base-line-count", E, false, "a 2.10 base file not of 24 lines",
     "2.10 の人格基本ファイルが 24 行でない",
     "2.10 の人格基本ファイルは、キーと値が交互に並ぶ 24 行です。\n"
     "余分な行や足りない行があると、エンジンはキーと値を取り違えます。\n"
     "直し方: 余分な行を消すか、足りないキーと値を書き足します。\n"},
    {"base-key-unknown", E, false, "a key the base file may not hold", "知らないキー",
     "2.10 の人格基本ファイルのキーは version, name, folder, defaultbitmap, transparentbitmap,\n"
     "data02, dataa1, dataa2, datab1, datab2, datac1, datac2 だけです。\n"
     "例: 「transparent」は「transparentbitmap」の書き間違いです。\n"},
    {"base-key-fullwidth", E, false, "a key written in full-width letters", "全角で書かれたキー",
     "キーが全角文字で書かれています (例: 「ｄａｔａａ１」)。エンジンは半角のキーしか知りません。\n"
     "全角と半角はフォントによっては見分けがつきません。\n"
     "直し方: 半角で書き直します (例: 「dataa1」)。\n"},
    {"base-key-twice", E, false, "a key given twice", "2 度あるキー",
     "同じキーが 2 度書かれています。どちらの値が使われるかは決まっていません。\n"
     "直し方: 片方を消します。\n"},
    {"base-key-order", E, false, "keys out of their order", "順番の違うキー",
     "2.10 の人格基本ファイルのキーは決まった順番に並びます:\n"
     "version, name, folder, defaultbitmap, transparentbitmap, data02, dataa1 … datac2。\n"
     "直し方: キーと値の 2 行ずつを正しい順番に並べ替えます。\n"},
    {"base-key-missing", E, false, "a key the base file lacks", "ないキー",
     "2.10 の人格基本ファイルに必要なキーがありません。\n"
     "直し方: キーの行と値の行を、順番どおりの場所に書き足します。\n"},
    {"base-value-missing", E, false, "a key on the last line, without its value",
     "値のないキー (最後の行)",
     "最後の行がキーで、その値の行がありません。\n"
     "直し方: キーの次の行に値を書きます (例: datac2 の次に「word.kmd」)。\n"},
    {"base-version", E, false, "a version other than 210", "version が 210 でない",
     "2.10 の人格基本ファイルの version の値は「210」です。\n"
     "直し方: 2 行目を「210」にします。\n"},
    {"base-gif", W, true, "defaultbitmap still names a .gif image", "defaultbitmap が .gif のまま",
     "2.10 のエンジンが読む画像は .bmp です。Convert は defaultbitmap の値を変えずに写すので、.gif "
     "が残ることがあります。\n"
     "直し方: 画像を .bmp で保存し、値の拡張子を .bmp にします。--fix "
     "は名前だけを書き換えます。\n"},
    {"base-transparent", E, false, "transparentbitmap neither true nor false",
     "transparentbitmap が true でも false でもない",
     "transparentbitmap の値は「true」か「false」です。ほかの値はエンジンが読めません。\n"
     "例: 「はい」「TRUE 」は誤り、「true」が正しい書き方です。\n"},
    {"name-encoding", E, false, "a name that is not Shift_JIS text", "Shift_JIS でない名前",
     "名前やファイル名の値に Shift_JIS の文字でないバイトがあります。UTF-8 "
     "で保存した名前によくあります。\n"
     "エンジンは名前を Shift_JIS "
     "として読むので、文字化けしたり、ファイルが見つからなかったりします。\n"
     "直し方: ファイルを Shift_JIS で保存し直し、名前を書き直します。\n"},
    {"name-trailing-blank", W, true, "a file or folder name ending in a blank",
     "空白で終わるファイル名・フォルダ名",
     "ファイル名やフォルダ名の最後に空白があります。目には見えません。\n"
     "Windows "
     "は名前の最後の空白を無視して開きますが、ほかのシステムでは別の名前になり、開けません。\n"
     "直し方: 最後の空白を消します (--fix が消します)。\n"},
    {"balloon", N, false, "2.00 balloon settings, which Convert does not carry over",
     "Convert が引き継がない 2.00 の吹き出しの設定",
     "2.00 の人格基本ファイルの 12-14 行目に吹き出しの設定があります。Convert はこれを 2.10 "
     "に写しません。\n"
     "直し方: 吹き出しの仕様をリファレンスで確認して、2.10 の書き方で設定し直します。\n"},
    // The folder and the data files the base file names.
    {"folder-missing", E, false, "the character's folder is not there", "人格のフォルダがない",
     "人格基本ファイルの folder が指すフォルダが、人格基本ファイルのあるフォルダにありません。\n"
     "データファイルは全部このフォルダにあるので、1 つも読めません。\n"
     "直し方: フォルダの名前を直すか、フォルダを作ってデータファイルを入れます。\n"},
    {"folder-case", W, false, "the folder exists only in another letter case",
     "大文字と小文字だけが違うフォルダ",
     "folder の値と大文字・小文字だけが違うフォルダしかありません (例: "
     "「Hinata」に対して「hinata」)。\n"
     "Windows では読めますが、大文字と小文字を区別するシステムでは読めません。\n"
     "直し方: フォルダの名前か folder の値を合わせます。\n"},
    {"name-escapes", E, false, "a name pointing outside the character's folder",
     "人格のフォルダの外を指す名前",
     "名前が絶対パス、ドライブ名 "
     "(C:)、または「..」を含んでいて、人格のフォルダの外を指しています。\n"
     "直し方: 人格のフォルダの中の名前にします。\n"},
    {"data-name-empty", E, false, "a data file with an empty name", "名前が空のデータファイル",
     "データファイルの名前の行が空です。\n"
     "直し方: ファイル名を書きます。\n"},
    {"data-missing", E, false, "a data file that is not there", "見つからないデータファイル",
     "人格基本ファイルが名前を挙げたデータファイルがありません。\n"
     "直し方: 名前を直すか、ファイルを作ります。\n"},
    {"data-not-regular", E, false, "a data file name that names a folder or a device",
     "通常のファイルでないデータファイル",
     "データファイルの名前がフォルダや特殊なファイルを指しています。\n"
     "直し方: 通常のテキストファイルの名前にします。\n"},
    {"name-case", W, false, "a data file found only in another letter case",
     "大文字と小文字だけが違うデータファイル",
     "書かれた名前と大文字・小文字だけが違うファイルしかありません。\n"
     "Windows では読めますが、大文字と小文字を区別するシステムでは読めません。\n"
     "直し方: ファイル名か人格基本ファイルの値を合わせます。\n"},
    {"name-case-several", E, false, "several files differ from a name only in letter case",
     "大文字と小文字だけが違うファイルが複数",
     "書かれた名前と大文字・小文字だけが違うファイルが複数あり、どれを読むか決められません。\n"
     "直し方: 要らないほうを消すか、名前を変えます。\n"},
    {"data-shared", W, false, "two keys naming one file", "同じファイルを指す 2 つのキー",
     "2 つのキーが同じデータファイルを指しています。たいていは書き写しの間違いです。\n"
     "直し方: それぞれのキーに別のファイルを書きます。\n"},
    {"data-unreadable", E, false, "a data file that cannot be read", "読めないデータファイル",
     "データファイルを開けません (読む権限がない、など)。\n"
     "直し方: ファイルの権限を確かめます。\n"},
    {"data-link-outside", E, false, "a data file linked to a file outside the character's folder",
     "人格のフォルダの外を指すシンボリックリンク",
     "データファイルが、人格のフォルダの外にあるファイルを指すシンボリックリンクです。\n"
     "ダウンロードした人格にこうしたリンクがあると、変換がフォルダの外のファイル "
     "(鍵やパスワードのファイルなど) を\n"
     "読んで書き出すことになるので、Convert は何も書き出さずに中止します。\n"
     "直し方: リンクを消して、指していたファイルの中身を人格のフォルダに置きます。\n"},
    {"convert-refused", W, false, "a reason Convert would refuse the character, writing nothing",
     "Convert が変換を中止する理由",
     "この 2.00 の人格を Convert で変換すると、何も書き出さずに中止します。理由は Convert "
     "の言葉のまま示します:\n"
     "2 つのデータファイル名が同じ .kmd になる、書き出すファイルが読むファイルそのものになる (.kmd "
     "の名前の\n"
     "データファイル、.kmc の名前の 2.00 人格基本ファイル)、データフォルダの名前が .kmc "
     "と同じ、書き出し先に\n"
     "シンボリックリンクや読み取り専用のファイルがある、など。書き出し先は人格基本ファイルのあるフ"
     "ォルダとして確かめます。\n"
     "直し方: 理由に挙がった名前やファイルを直すか、別の書き出し先を選びます。\n"},
    // Whole files.
    {"bom", E, true, "a UTF-8 byte order mark at the start", "先頭の BOM",
     "ファイルの先頭に UTF-8 の BOM (EF BB BF) があります。エディタが UTF-8 "
     "で保存したときに付きます。\n"
     "エンジンは BOM を文字として読むので、人格基本ファイルでは 1 行目のキーが、データファイルでは "
     "1 行目が変わります。\n"
     "直し方: BOM を消します (--fix が消します)。ファイルが UTF-8 なら Shift_JIS "
     "で保存し直します。\n"},
    {"utf8", E, false, "a file saved as UTF-8, not Shift_JIS", "UTF-8 で保存されたファイル",
     "ファイルが UTF-8 で保存されています。エンジンは Shift_JIS "
     "しか読めないので、日本語が全部文字化けします。\n"
     "このファイルの行は UTF-8 として読んで診断しています。\n"
     "直し方: エディタで文字コードを Shift_JIS (CP932) にして保存し直します。\n"},
    {"nul", E, false, "a NUL byte, where the engine stops reading", "NUL 文字",
     "ファイルに NUL 文字 (0x00) があります。エンジンはそこから先を読みません。\n"
     "直し方: NUL 文字を消します。バイナリエディタが必要なこともあります。\n"},
    {"line-breaks", N, true, "lines ending in a lone LF or CR", "CR LF でない改行",
     "改行が CR LF でない行があります。Windows のメモ帳などでは行がつながって見えます。\n"
     "直し方: 改行を CR LF にそろえます (--fix がそろえます)。\n"},
    {"data-empty", W, false, "an empty data file", "空のデータファイル",
     "データファイルが空です。キャラクターはこのファイルの場面で何も話しません。\n"
     "直し方: 行を書き足します。わざと空にしているなら、そのままでかまいません。\n"},
    {"encrypted", N, false, "an enciphered data file, whose lines are not diagnosed",
     "暗号化されたデータファイル (行は診断しない)",
     "データファイルは Encrypt ページで暗号化されています。鍵がないので行は診断しません。\n"
     "直し方: 診断するには、復号したファイルを診断します。\n"},
    {"encrypted-lookalike", W, false, "a first line starting with \"encrypted\" in a plain file",
     "「encrypted」で始まる普通のファイル",
     "1 行目が「encrypted」で始まっていますが、暗号化したときのヘッダーではありません。\n"
     "暗号化されたファイルと取り違えられるおそれがあります。行はふつうに診断します。\n"
     "直し方: 1 行目を「encrypted」で始めないようにします (例: 先頭に空白や別の言葉を置く)。\n"},
    {"too-many", N, false, "findings of a file cut off", "指摘の打ち切り",
     "1 つのファイルの指摘が多すぎるので、途中で打ち切りました。\n"
     "直し方: 見えている指摘を直して、もう一度診断します。\n"},
    // Lines of data files.
    {"cp932", E, false, "bytes that are no Shift_JIS character", "Shift_JIS の文字でないバイト",
     "行に Shift_JIS の文字にならないバイトがあります。エンジンは文字化けした文字として読みます。\n"
     "直し方: その文字を書き直します。\n"},
    {"braces", E, false, "braces that do not balance", "{} の数が合わない",
     "行の「{」と「}」の数が合っていません。エンジンはタグの終わりを見失います。\n"
     "全角の ｛ ｝ は数えません。\n"
     "例: 「{RandomB:a|b」は「{RandomB:a|b}」にします。\n"},
    {"brace-order", E, false, "a \"}\" before its \"{\"", "「{」より前の「}」",
     "数は合っていますが、「}」が対応する「{」より前にあります。\n"
     "例: 「}こんにちは{」は「{」と「}」が逆です。\n"},
    {"abolished-tag", E, false, "a tag 2.10 no longer has", "廃止されたタグ",
     "2.10 で廃止されたタグ ({AutoStudy}, {Topic}) "
     "です。エンジンは無視するか、文字として表示します。\n"
     "直し方: リファレンスを見て、2.10 の書き方に直すか消します。\n"},
    {"changed-tag", W, false, "a tag whose meaning changed in 2.10", "仕様が変更されたタグ",
     "2.10 で仕様が変わったタグ ({Like}) です。2.00 と同じようには動きません。\n"
     "直し方: リファレンスで新しい仕様を確かめます。\n"},
    {"old-syntax", E, true, "a tag still written the 2.00 way", "2.00 の書き方のタグ",
     "2.00 の書き方のタグが残っています。\n"
     "例: {$name} → {$:name}、{SSound:a.wav} → {SoundS:a.wav}、{RandomBa|b} → {RandomB:a|b}、{…} → "
     "{...}。\n"
     "直し方: 2.10 の書き方にします (--fix が直します)。\n"},
    {"double-colon", E, true, "a 2.10 tag with its colon doubled", "コロンが 2 つのタグ",
     "「{$::」「{RandomB::」のようにコロンが 2 つあります。2.10 のファイルを 2 度変換 (migrate) "
     "するとこうなります。\n"
     "2.00 のファイルでは、変換するとこうなる書き方 ({$:name} など) を指摘します。\n"
     "直し方: コロンを 1 つにします (--fix が直します)。\n"},
    {"unknown-tag", W, false, "a tag spelt like a known one (did you mean)", "書き間違いらしいタグ",
     "知っているタグとつづりが少しだけ違うタグです。\n"
     "例: 「{RandmB:」は「{RandomB:」、「{SoundZ:」は「{SoundS:」の書き間違いでしょう。\n"
     "直し方: 正しいつづりにします。\n"},
    {"condition-fields", E, false, "a condition line of other than two or three fields",
     "項目が 2 つでも 3 つでもない条件行",
     "「\"」で始まる条件行は、\"パターン\",\"返事\" の 2 "
     "項目か、\"パターン\",\"パターン\",\"返事\" の 3 項目です。\n"
     "直し方: 項目の数を直します。項目の中の「\"」は「\"\"」と書きます。\n"},
    {"regex-paren", E, false, "a pattern whose parentheses do not match",
     "パターンの ( ) が合わない",
     "条件行のパターンは正規表現です。( と ) の数が合っていません。\n"
     "例: 文字としての「(」は「\\(」と書きます。\n"},
    {"regex-bracket", E, false, "a pattern with an unclosed [", "パターンの [ が閉じていない",
     "条件行のパターンの [ に対応する ] がありません。\n"
     "例: 文字としての「[」は「\\[」と書きます。\n"},
    {"regex-quantifier", E, false, "a repetition with nothing to repeat",
     "繰り返す相手のない * + ? {n}",
     "パターンの * + ? {n} の前に、繰り返すものがありません。\n"
     "例: 「+1」は「\\+1」、「?」で始めるなら「.」にします。\n"},
    {"regex-range", E, false, "a repetition {n,m} with n above m", "{n,m} の n が m より大きい",
     "パターンの繰り返し {n,m} の最小回数 n が最大回数 m より大きく、どんな文字列にも合いません。\n"
     "例: 「x{2,1}」は「x{1,2}」にします。\n"},
    {"regex-backslash", E, false, "a pattern ending in a backslash", "\\ で終わるパターン",
     "パターンの最後が \\ で、何もエスケープしていません。\n"
     "例: 文字としての「\\」は「\\\\」と書きます。\n"},
    {"wildcard-negation", W, false, "the 2.00 wildcard [! in a pattern",
     "ワイルドカードの [! が残っている",
     "2.00 のワイルドカードの否定「[!」が残っています。2.10 の正規表現では「[^」です。\n"},
    {"wildcard-star", E, false, "a pattern starting with the 2.00 wildcard *",
     "ワイルドカードの * で始まるパターン",
     "2.00 のワイルドカードの「*」で始まっています。2.10 の正規表現では「.*」です。\n"},
    {"gif", W, true, "an image name still ending in .gif", "画像ファイル名が .gif のまま",
     "2.10 のエンジンが読む画像は .bmp です。\n"
     "直し方: 画像を .bmp で保存し、名前を .bmp にします (--fix が名前を書き換えます)。\n"},
};

}  // namespace

// The array converts to a span of its full length, so a new row appears in listings with no count
// to update. The span refers to the table itself and copies nothing.
std::span<const CodeInfo> DiagnosisCodes() { return kCodes; }

// A linear scan by exact, case-sensitive comparison: "gif" finds its own row and not "base-gif",
// while "GIF" finds none. Codes have to be unique, because a second row with the same code could
// never be reached from here.
const CodeInfo* FindCode(std::string_view code) {
  const auto it = std::find_if(std::begin(kCodes), std::end(kCodes),
                               [code](const CodeInfo& c) { return c.code == code; });
  // The end iterator must not be dereferenced, so it is tested first. The pointer leads into the
  // static table: the caller does not own it and may keep it.
  return it == std::end(kCodes) ? nullptr : &*it;
}

// Measures the edit distance from the typed text to each code and keeps the smallest one below the
// limit. It does not test for an exact match first: a known code has distance 0 to itself and is
// simply returned. An empty argument gives an empty result, since turning it into even the
// shortest codes, such as "bom" or "nul", takes three insertions and the limit admits two.
std::string_view NearestCode(std::string_view typed) {
  // Widens byte by byte and does not decode, which is enough because the codes are ASCII. A
  // Japanese or full-width character typed in UTF-8 becomes three units, none of which occurs in a
  // code, so it costs at least three edits by itself and rules out a suggestion.
  const std::u16string wide(typed.begin(), typed.end());
  std::string_view best;
  // Starts one above the largest distance accepted, because the test below is a strict "less
  // than": 0, 1 and 2 edits pass and 3 does not. Thus "base-gf" is one insertion away from
  // "base-gif" and is matched, while "x" is three edits from "gif" and gets nothing. A higher
  // start would let very short input match the three-letter codes by chance.
  std::size_t best_distance = 3;  // more edits than this is another word
  // Visits the whole table with no early exit, since a later row may still be closer than the best
  // so far.
  for (const CodeInfo& c : kCodes) {
    const std::u16string code(c.code.begin(), c.code.end());
    const std::size_t d = EditDistance(wide, code);
    // Lowering the limit with each hit means a later row has to be strictly closer, so a tie stays
    // with the earlier row. For "no", both "bom" and "nul" are two edits away; "bom" stands higher
    // in the table, sets the limit to 2, and "nul" with 2 no longer passes. Moving rows can
    // therefore change the suggestion. Using "<=" here would favour the last row instead and let a
    // distance of 3 through.
    if (d < best_distance) {
      best_distance = d;
      // Points at the table's own literal and not at `code`, the widened copy that is destroyed at
      // the end of each pass, so the result outlives the loop.
      best = c.code;
    }
  }
  // Still the default empty view when no row came under the limit, so callers should test for
  // empty before offering it as a suggestion.
  return best;
}

}  // namespace kormo
