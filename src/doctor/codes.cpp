#include "doctor/codes.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "doctor/spelling.h"
#include "text/message_language.h"

namespace kormo {
namespace {

// One-letter names for the severity column of the table below. The diagnoser passes a severity of
// its own with the findings it adds and does not read this column, so a change of severity has to
// be made in both places or the listed and the reported severity disagree.
constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;
constexpr Severity N = Severity::kNote;

constexpr CodeInfo kCodes[] = {
    // The base file.
    {"layout-200", N, false, "a 2.00 base file: Convert migrates the character to 2.10",
     "2.00 の人格基本ファイル (Convert で 2.10 に変換します)",
     "2.00 の人格基本ファイルです。2.10 のエンジンはこのままでは読めません。\n"
     "データファイルの行は、Convert が人の目を必要とするもの (廃止・変更されたタグ、{} の数) "
     "だけを診断します。\n"
     "直し方: Convert ページ (kormo-cli convert) で 2.10 に変換し、できた .kmc "
     "をもう一度診断します。\n",
     "A 2.00 base file. The 2.10 engine cannot read it as it is.\n"
     "Of the data files' lines, only what Convert needs a person's eye for is checked (abolished "
     "and\n"
     "changed tags, the count of {}).\n"
     "Fix: convert it to 2.10 on the Convert page (kormo-cli convert) and check the .kmc it "
     "writes.\n"},
    {"layout-200-kmc", W, false, "a 2.00 base file named .kmc: convert it before using it",
     "拡張子が .kmc の 2.00 人格基本ファイル",
     "拡張子は 2.10 の .kmc ですが、中身は 2.00 の人格基本ファイルです (1 行目が version "
     "でなく、2.10 のキーもありません)。\n"
     "2.10 のエンジンはこのファイルを読めません。\n"
     "直し方: 拡張子を .txt に戻して Convert で変換します。\n",
     "Named .kmc as a 2.10 base file is, but a 2.00 base file inside (line 1 is no version, and "
     "no\n"
     "2.10 key is there).\n"
     "The 2.10 engine cannot read it.\n"
     "Fix: rename it to .txt and convert it with Convert.\n"},
    {"base-too-short", E, false, "a 2.00 base file of fewer than 11 lines",
     "2.00 の人格基本ファイルが 11 行未満",
     "2.00 の人格基本ファイルには、名前・フォルダ・7 つのデータファイル名・画像名の 11 "
     "行が必要です。\n"
     "直し方: 足りない行を書き足します。\n",
     "A 2.00 base file has 11 lines: the name, the folder, the 7 data file names and the image "
     "name.\n"
     "Fix: add the missing lines.\n"},
    {"base-line-count", E, false, "a 2.10 base file not of 24 lines",
     "2.10 の人格基本ファイルが 24 行でない",
     "2.10 の人格基本ファイルは、キーと値が交互に並ぶ 24 行です。\n"
     "余分な行や足りない行があると、エンジンはキーと値を取り違えます。\n"
     "直し方: 余分な行を消すか、足りないキーと値を書き足します。\n",
     "A 2.10 base file is 24 lines of keys and values, one after the other.\n"
     "With a line too many or too few the engine takes keys for values.\n"
     "Fix: delete the extra lines, or add the missing keys and values.\n"},
    {"base-key-unknown", E, false, "a key the base file may not hold", "知らないキー",
     "2.10 の人格基本ファイルのキーは version, name, folder, defaultbitmap, transparentbitmap,\n"
     "data02, dataa1, dataa2, datab1, datab2, datac1, datac2 だけです。\n"
     "例: 「transparent」は「transparentbitmap」の書き間違いです。\n",
     "The keys of a 2.10 base file are version, name, folder, defaultbitmap, transparentbitmap,\n"
     "data02, dataa1, dataa2, datab1, datab2, datac1 and datac2, and no others.\n"
     "Example: \"transparent\" is a slip for \"transparentbitmap\".\n"},
    {"base-key-fullwidth", E, false, "a key written in full-width letters", "全角で書かれたキー",
     "キーが全角文字で書かれています (例: 「ｄａｔａａ１」)。エンジンは半角のキーしか知りません。\n"
     "全角と半角はフォントによっては見分けがつきません。\n"
     "直し方: 半角で書き直します (例: 「dataa1」)。\n",
     "The key is written in full-width letters (\"ｄａｔａａ１\"). The engine knows only "
     "half-width keys.\n"
     "In some fonts the two look the same.\n"
     "Fix: write it in half-width letters (\"dataa1\").\n"},
    {"base-key-twice", E, false, "a key given twice", "2 度あるキー",
     "同じキーが 2 度書かれています。どちらの値が使われるかは決まっていません。\n"
     "直し方: 片方を消します。\n",
     "The same key is written twice. Which value counts is not defined.\n"
     "Fix: delete one of them.\n"},
    {"base-key-order", E, false, "keys out of their order", "順番の違うキー",
     "2.10 の人格基本ファイルのキーは決まった順番に並びます:\n"
     "version, name, folder, defaultbitmap, transparentbitmap, data02, dataa1 … datac2。\n"
     "直し方: キーと値の 2 行ずつを正しい順番に並べ替えます。\n",
     "The keys of a 2.10 base file come in a fixed order:\n"
     "version, name, folder, defaultbitmap, transparentbitmap, data02, dataa1 ... datac2.\n"
     "Fix: put each key with its value line in its place.\n"},
    {"base-key-missing", E, false, "a key the base file lacks", "ないキー",
     "2.10 の人格基本ファイルに必要なキーがありません。\n"
     "直し方: キーの行と値の行を、順番どおりの場所に書き足します。\n",
     "A key a 2.10 base file needs is not there.\n"
     "Fix: add the key line and its value line in their place in the order.\n"},
    {"base-value-missing", E, false, "a key on the last line, without its value",
     "値のないキー (最後の行)",
     "最後の行がキーで、その値の行がありません。\n"
     "直し方: キーの次の行に値を書きます (例: datac2 の次に「word.kmd」)。\n",
     "The last line is a key without its value line.\n"
     "Fix: write the value on the line after the key (after datac2, say, \"word.kmd\").\n"},
    {"base-version", E, false, "a version other than 210", "version が 210 でない",
     "2.10 の人格基本ファイルの version の値は「210」です。\n"
     "直し方: 2 行目を「210」にします。\n",
     "The version of a 2.10 base file is \"210\".\n"
     "Fix: make line 2 \"210\".\n"},
    {"base-gif", W, true, "defaultbitmap still names a .gif image", "defaultbitmap が .gif のまま",
     "2.10 のエンジンが読む画像は .bmp です。Convert は defaultbitmap の値を変えずに写すので、.gif "
     "が残ることがあります。\n"
     "直し方: 画像を .bmp で保存し、値の拡張子を .bmp にします。--fix "
     "は名前だけを書き換えます。\n",
     "The 2.10 engine reads .bmp images. Convert copies the defaultbitmap value as it is, so a "
     ".gif\n"
     "may be left.\n"
     "Fix: save the image as .bmp and change the value's extension to .bmp. --fix changes only "
     "the\n"
     "name.\n"},
    {"base-transparent", E, false, "transparentbitmap neither true nor false",
     "transparentbitmap が true でも false でもない",
     "transparentbitmap の値は「true」か「false」です。ほかの値はエンジンが読めません。\n"
     "例: 「はい」「TRUE 」は誤り、「true」が正しい書き方です。\n",
     "The value of transparentbitmap is \"true\" or \"false\"; the engine reads no other.\n"
     "Example: \"yes\" and \"TRUE \" are wrong, \"true\" is right.\n"},
    {"name-encoding", E, false, "a name that is not Shift_JIS text", "Shift_JIS でない名前",
     "名前やファイル名の値に Shift_JIS の文字でないバイトがあります。UTF-8 "
     "で保存した名前によくあります。\n"
     "エンジンは名前を Shift_JIS "
     "として読むので、文字化けしたり、ファイルが見つからなかったりします。\n"
     "直し方: ファイルを Shift_JIS で保存し直し、名前を書き直します。\n",
     "A name or file name holds bytes that are no Shift_JIS character, as a name saved as UTF-8 "
     "does.\n"
     "The engine reads names as Shift_JIS: the name comes out garbled, or the file is not found.\n"
     "Fix: save the file as Shift_JIS again and write the name anew.\n"},
    {"name-trailing-blank", W, true, "a file or folder name ending in a blank",
     "空白で終わるファイル名・フォルダ名",
     "ファイル名やフォルダ名の最後に空白があります。目には見えません。\n"
     "Windows "
     "は名前の最後の空白を無視して開きますが、ほかのシステムでは別の名前になり、開けません。\n"
     "直し方: 最後の空白を消します (--fix が消します)。\n",
     "A file or folder name ends in a blank, which cannot be seen.\n"
     "Windows opens the name without its last blanks; other systems take it for another name and "
     "do\n"
     "not find it.\n"
     "Fix: delete the blanks (--fix does).\n"},
    {"balloon", N, false, "2.00 balloon settings, which Convert does not carry over",
     "Convert が引き継がない 2.00 の吹き出しの設定",
     "2.00 の人格基本ファイルの 12-14 行目に吹き出しの設定があります。Convert はこれを 2.10 "
     "に写しません。\n"
     "直し方: 吹き出しの仕様をリファレンスで確認して、2.10 の書き方で設定し直します。\n",
     "Lines 12-14 of the 2.00 base file hold balloon settings. Convert does not carry them over "
     "to\n"
     "2.10.\n"
     "Fix: look up 2.10's balloons in the reference and set them again the 2.10 way.\n"},
    // The folder and the data files the base file names.
    {"folder-missing", E, false, "the character's folder is not there", "人格のフォルダがない",
     "人格基本ファイルの folder が指すフォルダが、人格基本ファイルのあるフォルダにありません。\n"
     "データファイルは全部このフォルダにあるので、1 つも読めません。\n"
     "直し方: フォルダの名前を直すか、フォルダを作ってデータファイルを入れます。\n",
     "The folder that the base file's folder line names is not in the base file's folder.\n"
     "Every data file lies in that folder, so none can be read.\n"
     "Fix: correct the folder's name, or make the folder and put the data files in it.\n"},
    {"folder-case", W, false, "the folder exists only in another letter case",
     "大文字と小文字だけが違うフォルダ",
     "folder の値と大文字・小文字だけが違うフォルダしかありません (例: "
     "「Hinata」に対して「hinata」)。\n"
     "Windows では読めますが、大文字と小文字を区別するシステムでは読めません。\n"
     "直し方: フォルダの名前か folder の値を合わせます。\n",
     "Only a folder whose name differs from the folder value in letter case is there (\"hinata\" "
     "for\n"
     "\"Hinata\").\n"
     "Windows reads it; a system that tells the cases apart does not.\n"
     "Fix: make the folder's name and the folder value the same.\n"},
    {"name-escapes", E, false, "a name pointing outside the character's folder",
     "人格のフォルダの外を指す名前",
     "名前が絶対パス、ドライブ名 "
     "(C:)、または「..」を含んでいて、人格のフォルダの外を指しています。\n"
     "直し方: 人格のフォルダの中の名前にします。\n",
     "The name is an absolute path, holds a drive (C:) or \"..\", and so leads out of the "
     "character's\n"
     "folder.\n"
     "Fix: give a name inside the character's folder.\n"},
    {"data-name-empty", E, false, "a data file with an empty name", "名前が空のデータファイル",
     "データファイルの名前の行が空です。\n"
     "直し方: ファイル名を書きます。\n",
     "A data file's name line is empty.\n"
     "Fix: write the file's name.\n"},
    {"data-missing", E, false, "a data file that is not there", "見つからないデータファイル",
     "人格基本ファイルが名前を挙げたデータファイルがありません。\n"
     "直し方: 名前を直すか、ファイルを作ります。\n",
     "A data file the base file names is not there.\n"
     "Fix: correct the name, or make the file.\n"},
    {"data-not-regular", E, false, "a data file name that names a folder or a device",
     "通常のファイルでないデータファイル",
     "データファイルの名前がフォルダや特殊なファイルを指しています。\n"
     "直し方: 通常のテキストファイルの名前にします。\n",
     "A data file's name names a folder or a special file.\n"
     "Fix: give the name of a plain text file.\n"},
    {"name-case", W, false, "a data file found only in another letter case",
     "大文字と小文字だけが違うデータファイル",
     "書かれた名前と大文字・小文字だけが違うファイルしかありません。\n"
     "Windows では読めますが、大文字と小文字を区別するシステムでは読めません。\n"
     "直し方: ファイル名か人格基本ファイルの値を合わせます。\n",
     "Only a file whose name differs from the one written in letter case is there.\n"
     "Windows reads it; a system that tells the cases apart does not.\n"
     "Fix: make the file's name and the base file's value the same.\n"},
    {"name-case-several", E, false, "several files differ from a name only in letter case",
     "大文字と小文字だけが違うファイルが複数",
     "書かれた名前と大文字・小文字だけが違うファイルが複数あり、どれを読むか決められません。\n"
     "直し方: 要らないほうを消すか、名前を変えます。\n",
     "Several files differ from the name written only in letter case; which to read cannot be "
     "told.\n"
     "Fix: delete the one not wanted, or rename it.\n"},
    {"data-shared", W, false, "two keys naming one file", "同じファイルを指す 2 つのキー",
     "2 つのキーが同じデータファイルを指しています。たいていは書き写しの間違いです。\n"
     "直し方: それぞれのキーに別のファイルを書きます。\n",
     "Two keys name the same data file, mostly a slip when copying.\n"
     "Fix: give each key a file of its own.\n"},
    {"data-unreadable", E, false, "a data file that cannot be read", "読めないデータファイル",
     "データファイルを開けません (読む権限がない、など)。\n"
     "直し方: ファイルの権限を確かめます。\n",
     "The data file cannot be opened (no right to read it, say).\n"
     "Fix: check the file's permissions.\n"},
    {"data-link-outside", E, false, "a data file linked to a file outside the character's folder",
     "人格のフォルダの外を指すシンボリックリンク",
     "データファイルが、人格のフォルダの外にあるファイルを指すシンボリックリンクです。\n"
     "ダウンロードした人格にこうしたリンクがあると、変換がフォルダの外のファイル "
     "(鍵やパスワードのファイルなど) を\n"
     "読んで書き出すことになるので、Convert は何も書き出さずに中止します。\n"
     "直し方: リンクを消して、指していたファイルの中身を人格のフォルダに置きます。\n",
     "The data file is a symbolic link to a file outside the character's folder.\n"
     "With such a link in a downloaded character, converting would read a file outside the folder "
     "(a\n"
     "key or password file, say) and write it out, so Convert stops without writing anything.\n"
     "Fix: delete the link and put the content of the file it pointed at in the character's "
     "folder.\n"},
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
     "直し方: 理由に挙がった名前やファイルを直すか、別の書き出し先を選びます。\n",
     "Converting this 2.00 character with Convert would stop without writing anything, for the "
     "reason\n"
     "shown in Convert's own words:\n"
     "two data file names giving one .kmd, an output that is a file read (a data file named .kmd, "
     "a\n"
     "2.00 base file named .kmc), a data folder named like the .kmc, a symbolic link or a "
     "read-only\n"
     "file at an output's name, and so on. The outputs are checked as going to the base file's "
     "folder.\n"
     "Fix: correct the names or files the reason names, or choose another destination.\n"},
    // Whole files.
    {"bom", E, true, "a UTF-8 byte order mark at the start", "先頭の BOM",
     "ファイルの先頭に UTF-8 の BOM (EF BB BF) があります。エディタが UTF-8 "
     "で保存したときに付きます。\n"
     "エンジンは BOM を文字として読むので、人格基本ファイルでは 1 行目のキーが、データファイルでは "
     "1 行目が変わります。\n"
     "直し方: BOM を消します (--fix が消します)。ファイルが UTF-8 なら Shift_JIS "
     "で保存し直します。\n",
     "The file starts with a UTF-8 byte-order mark (EF BB BF), which editors add when they save "
     "as\n"
     "UTF-8.\n"
     "The engine reads the mark as characters: the first key of a base file, the first line of a "
     "data\n"
     "file change.\n"
     "Fix: delete the mark (--fix does). If the file is UTF-8, save it as Shift_JIS again.\n"},
    {"utf8", E, false, "a file saved as UTF-8, not Shift_JIS", "UTF-8 で保存されたファイル",
     "ファイルが UTF-8 で保存されています。エンジンは Shift_JIS "
     "しか読めないので、日本語が全部文字化けします。\n"
     "このファイルの行は UTF-8 として読んで診断しています。\n"
     "直し方: エディタで文字コードを Shift_JIS (CP932) にして保存し直します。\n",
     "The file is saved as UTF-8. The engine reads only Shift_JIS, so all its Japanese comes out\n"
     "garbled.\n"
     "Its lines are read as UTF-8 for this check.\n"
     "Fix: save it again from the editor with the encoding Shift_JIS (CP932).\n"},
    {"nul", E, false, "a NUL byte, where the engine stops reading", "NUL 文字",
     "ファイルに NUL 文字 (0x00) があります。エンジンはそこから先を読みません。\n"
     "直し方: NUL 文字を消します。バイナリエディタが必要なこともあります。\n",
     "The file holds a NUL character (0x00). The engine reads nothing after it.\n"
     "Fix: delete the NUL character; a binary editor may be needed.\n"},
    {"line-breaks", N, true, "lines ending in a lone LF or CR", "CR LF でない改行",
     "改行が CR LF でない行があります。Windows のメモ帳などでは行がつながって見えます。\n"
     "直し方: 改行を CR LF にそろえます (--fix がそろえます)。\n",
     "Some lines do not end with CR LF. Notepad and the like show them run together.\n"
     "Fix: end every line with CR LF (--fix does).\n"},
    {"data-empty", W, false, "an empty data file", "空のデータファイル",
     "データファイルが空です。キャラクターはこのファイルの場面で何も話しません。\n"
     "直し方: 行を書き足します。わざと空にしているなら、そのままでかまいません。\n",
     "The data file is empty: the character says nothing in its scenes.\n"
     "Fix: add lines. If it is empty on purpose, leave it.\n"},
    {"encrypted", N, false, "an enciphered data file, whose lines are not diagnosed",
     "暗号化されたデータファイル (行は診断しない)",
     "データファイルは Encrypt ページで暗号化されています。鍵がないので行は診断しません。\n"
     "直し方: 診断するには、復号したファイルを診断します。\n",
     "The data file is enciphered on the Encrypt page. Without the key its lines are not checked.\n"
     "Fix: to check them, check the deciphered file.\n"},
    {"encrypted-lookalike", W, false, "a first line starting with \"encrypted\" in a plain file",
     "「encrypted」で始まる普通のファイル",
     "1 行目が「encrypted」で始まっていますが、暗号化したときのヘッダーではありません。\n"
     "暗号化されたファイルと取り違えられるおそれがあります。行はふつうに診断します。\n"
     "直し方: 1 行目を「encrypted」で始めないようにします (例: 先頭に空白や別の言葉を置く)。\n",
     "Line 1 starts with \"encrypted\" but is not the header enciphering writes.\n"
     "The file may be taken for an enciphered one. Its lines are checked as usual.\n"
     "Fix: do not start line 1 with \"encrypted\" (put a blank or another word first).\n"},
    {"too-many", N, false, "findings of a file cut off", "指摘の打ち切り",
     "1 つのファイルの指摘が多すぎるので、途中で打ち切りました。\n"
     "直し方: 見えている指摘を直して、もう一度診断します。\n",
     "A file gave too many findings; the rest were cut off.\n"
     "Fix: fix the findings shown and check again.\n"},
    // Lines of data files.
    {"cp932", E, false, "bytes that are no Shift_JIS character", "Shift_JIS の文字でないバイト",
     "行に Shift_JIS の文字にならないバイトがあります。エンジンは文字化けした文字として読みます。\n"
     "直し方: その文字を書き直します。\n",
     "A line holds bytes that make no Shift_JIS character. The engine reads them as garbled\n"
     "characters.\n"
     "Fix: write the character again.\n"},
    {"braces", E, false, "braces that do not balance", "{} の数が合わない",
     "行の「{」と「}」の数が合っていません。エンジンはタグの終わりを見失います。\n"
     "全角の ｛ ｝ は数えません。\n"
     "例: 「{RandomB:a|b」は「{RandomB:a|b}」にします。\n",
     "The counts of \"{\" and \"}\" in the line differ. The engine loses the end of a tag.\n"
     "Full-width ｛ ｝ are not counted.\n"
     "Example: \"{RandomB:a|b\" becomes \"{RandomB:a|b}\".\n"},
    {"brace-order", E, false, "a \"}\" before its \"{\"", "「{」より前の「}」",
     "数は合っていますが、「}」が対応する「{」より前にあります。\n"
     "例: 「}こんにちは{」は「{」と「}」が逆です。\n",
     "The counts match, but a \"}\" comes before its \"{\".\n"
     "Example: in \"}hello{\" the \"{\" and \"}\" are the wrong way round.\n"},
    {"abolished-tag", E, false, "a tag 2.10 no longer has", "廃止されたタグ",
     "2.10 で廃止されたタグ ({AutoStudy}, {Topic}) "
     "です。エンジンは無視するか、文字として表示します。\n"
     "直し方: リファレンスを見て、2.10 の書き方に直すか消します。\n",
     "A tag 2.10 abolished ({AutoStudy}, {Topic}). The engine ignores it or shows it as text.\n"
     "Fix: look it up in the reference and write it the 2.10 way, or delete it.\n"},
    {"changed-tag", W, false, "a tag whose meaning changed in 2.10", "仕様が変更されたタグ",
     "2.10 で仕様が変わったタグ ({Like}) です。2.00 と同じようには動きません。\n"
     "直し方: リファレンスで新しい仕様を確かめます。\n",
     "A tag whose meaning changed in 2.10 ({Like}). It does not work as in 2.00.\n"
     "Fix: look up its new meaning in the reference.\n"},
    {"old-syntax", E, true, "a tag still written the 2.00 way", "2.00 の書き方のタグ",
     "2.00 の書き方のタグが残っています。\n"
     "例: {$name} → {$:name}、{SSound:a.wav} → {SoundS:a.wav}、{RandomBa|b} → {RandomB:a|b}、{…} → "
     "{...}。\n"
     "直し方: 2.10 の書き方にします (--fix が直します)。\n",
     "A tag is still written the 2.00 way.\n"
     "Examples: {$name} -> {$:name}, {SSound:a.wav} -> {SoundS:a.wav}, {RandomBa|b} -> "
     "{RandomB:a|b},\n"
     "{…} -> {...}.\n"
     "Fix: write it the 2.10 way (--fix does).\n"},
    {"double-colon", E, true, "a 2.10 tag with its colon doubled", "コロンが 2 つのタグ",
     "「{$::」「{RandomB::」のようにコロンが 2 つあります。2.10 のファイルを 2 度変換 (migrate) "
     "するとこうなります。\n"
     "2.00 のファイルでは、変換するとこうなる書き方 ({$:name} など) を指摘します。\n"
     "直し方: コロンを 1 つにします (--fix が直します)。\n",
     "A colon is doubled, as in \"{$::\" or \"{RandomB::\": what converting (migrate) a 2.10 file "
     "a second\n"
     "time gives.\n"
     "In a 2.00 file, the forms that converting would double ({$:name} and the like) are named.\n"
     "Fix: leave one colon (--fix does).\n"},
    {"unknown-tag", W, false, "a tag spelt like a known one (did you mean)", "書き間違いらしいタグ",
     "知っているタグとつづりが少しだけ違うタグです。\n"
     "例: 「{RandmB:」は「{RandomB:」、「{SoundZ:」は「{SoundS:」の書き間違いでしょう。\n"
     "直し方: 正しいつづりにします。\n",
     "A tag spelt a little otherwise than a known one.\n"
     "Example: \"{RandmB:\" is surely \"{RandomB:\", \"{SoundZ:\" is \"{SoundS:\".\n"
     "Fix: spell it right.\n"},
    {"condition-fields", E, false, "a condition line of other than two or three fields",
     "項目が 2 つでも 3 つでもない条件行",
     "「\"」で始まる条件行は、\"パターン\",\"返事\" の 2 "
     "項目か、\"パターン\",\"パターン\",\"返事\" の 3 項目です。\n"
     "直し方: 項目の数を直します。項目の中の「\"」は「\"\"」と書きます。\n",
     "A condition line (starting with \") has two fields, \"pattern\",\"answer\", or three,\n"
     "\"pattern\",\"pattern\",\"answer\".\n"
     "Fix: correct the number of fields. A \" inside a field is written \"\".\n"},
    {"regex-paren", E, false, "a pattern whose parentheses do not match",
     "パターンの ( ) が合わない",
     "条件行のパターンは正規表現です。( と ) の数が合っていません。\n"
     "例: 文字としての「(」は「\\(」と書きます。\n",
     "The pattern of a condition line is a regular expression. Its ( and ) do not match.\n"
     "Example: a ( as a character is written \\(.\n"},
    {"regex-bracket", E, false, "a pattern with an unclosed [", "パターンの [ が閉じていない",
     "条件行のパターンの [ に対応する ] がありません。\n"
     "例: 文字としての「[」は「\\[」と書きます。\n",
     "A [ in the condition line's pattern has no ].\n"
     "Example: a [ as a character is written \\[.\n"},
    {"regex-quantifier", E, false, "a repetition with nothing to repeat",
     "繰り返す相手のない * + ? {n}",
     "パターンの * + ? {n} の前に、繰り返すものがありません。\n"
     "例: 「+1」は「\\+1」、「?」で始めるなら「.」にします。\n",
     "A * + ? or {n} of the pattern has nothing before it to repeat.\n"
     "Example: write \"+1\" as \"\\+1\"; a pattern starting with \"?\" means \".\".\n"},
    {"regex-range", E, false, "a repetition {n,m} with n above m", "{n,m} の n が m より大きい",
     "パターンの繰り返し {n,m} の最小回数 n が最大回数 m より大きく、どんな文字列にも合いません。\n"
     "例: 「x{2,1}」は「x{1,2}」にします。\n",
     "A repetition {n,m} of the pattern has its least count n above its most m, and matches "
     "nothing.\n"
     "Example: \"x{2,1}\" becomes \"x{1,2}\".\n"},
    {"regex-backslash", E, false, "a pattern ending in a backslash", "\\ で終わるパターン",
     "パターンの最後が \\ で、何もエスケープしていません。\n"
     "例: 文字としての「\\」は「\\\\」と書きます。\n",
     "The pattern ends with a \\ that escapes nothing.\n"
     "Example: a \\ as a character is written \\\\.\n"},
    {"wildcard-negation", W, false, "the 2.00 wildcard [! in a pattern",
     "ワイルドカードの [! が残っている",
     "2.00 のワイルドカードの否定「[!」が残っています。2.10 の正規表現では「[^」です。\n",
     "The 2.00 wildcard's negation \"[!\" is left. 2.10's regular expressions say \"[^\".\n"},
    {"wildcard-star", E, false, "a pattern starting with the 2.00 wildcard *",
     "ワイルドカードの * で始まるパターン",
     "2.00 のワイルドカードの「*」で始まっています。2.10 の正規表現では「.*」です。\n",
     "The pattern starts with the 2.00 wildcard \"*\". 2.10's regular expressions say \".*\".\n"},
    {"gif", W, true, "an image name still ending in .gif", "画像ファイル名が .gif のまま",
     "2.10 のエンジンが読む画像は .bmp です。\n"
     "直し方: 画像を .bmp で保存し、名前を .bmp にします (--fix が名前を書き換えます)。\n",
     "The 2.10 engine reads .bmp images.\n"
     "Fix: save the image as .bmp and change the name to .bmp (--fix changes the name).\n"},
};

}  // namespace

// The array converts to a span of its full length, so a new row appears in listings with no count
// to update. The span refers to the table itself and copies nothing.
std::span<const CodeInfo> DiagnosisCodes() { return kCodes; }

std::string_view SummaryOf(const CodeInfo& code) {
  return CurrentMessageLanguage() == MessageLanguage::kJapanese ? code.summary_ja : code.summary;
}

std::string_view ExplanationOf(const CodeInfo& code) {
  return CurrentMessageLanguage() == MessageLanguage::kJapanese ? code.explanation
                                                                : code.explanation_en;
}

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
