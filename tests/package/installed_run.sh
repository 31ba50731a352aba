#!/usr/bin/env bash
# The packages as a user gets them: kormo-cli alone unpacked into a scratch root needs no Qt and
# converts the sample character it ships; then kormo-utilities beside it, both programs run from
# there, and the window (offscreen, its dialogs answered by the driver) converts the sample
# character into a folder of an ordinary user's. Run as root, the programs run as "nobody".
#   installed_run.sh DEB-FOLDER SOURCE-DIR DRIVER-LIBRARY
set -euo pipefail
cli_deb=$(echo "$1"/kormo-cli_*.deb) deb=$(echo "$1"/kormo-utilities_*.deb) src=$2 driver=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

# kormo-cli alone: no Qt in what it depends on or links, the sample character in its documents.
dpkg-deb -x "$cli_deb" "$root"
depends=$(dpkg-deb -f "$cli_deb" Depends)
! grep -qi "qt\|font" <<<"$depends" || fail "kormo-cli depends on $depends"
# The key prompt is libbsd's readpassphrase.
grep -q "libbsd0" <<<"$depends" || fail "kormo-cli does not depend on libbsd0: $depends"
! ldd "$root/usr/bin/kormo-cli" | grep -qi "libqt" || fail "kormo-cli links Qt"
[ -z "$(find "$root" -name '*.desktop' -o -name '*.svg' -o -name 'kormo-utilities*')" ] ||
  fail "kormo-cli holds the window's files"
sample=$root/usr/share/doc/kormo-cli/examples/hinata
cli_out=$scratch/cli-out
mkdir -p "$cli_out"
(cd "$scratch" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$root/usr/bin/kormo-cli" convert -q -y \
   --out-dir "$cli_out" "$sample/hinata.txt") || fail "kormo-cli convert of the sample ended with $?"
diff -r "$src/examples/expected-2.10" "$cli_out" || fail "kormo-cli converted the sample otherwise"
# Under a memory cap too small for the input the user is told so in words, never
# "std::bad_alloc" (the sanitizer build cannot run under such a cap, so it is checked here).
head -c 40000000 /dev/zero | tr '\0' a >"$scratch/long-line.txt"
capped=$( (ulimit -v 60000
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$root/usr/bin/kormo-cli" linize \
    <"$scratch/long-line.txt" >/dev/null) 2>&1) && fail "linize under a memory cap succeeded"
[ "$capped" = "kormo-cli: out of memory: the work cannot go on" ] ||
  fail "linize under a memory cap said: $capped"
rm "$scratch/long-line.txt"
[[ $(dpkg-deb -f "$deb" Depends) == *"kormo-cli (= 2.10.0)"* ]] ||
  fail "kormo-utilities does not depend on kormo-cli of its version"

dpkg-deb -x "$deb" "$root"
# What the window's package brings along and says about itself.
! dpkg-deb -f "$deb" Recommends Suggests | grep -qi "wayland\|qml\|quick" ||
  fail "kormo-utilities recommends what pulls in QML: $(dpkg-deb -f "$deb" Recommends)"
grep -q '^Keywords\[ja\]=' "$root/usr/share/applications/org.kormo.utilities.desktop" ||
  fail "the desktop entry has no Japanese keywords"
icon=$(sed -n 's/.*<icon name="\([^"]*\)".*/\1/p' "$root/usr/share/mime/packages/org.kormo.utilities.xml")
[ -n "$icon" ] && [ -f "$root/usr/share/icons/hicolor/scalable/mimetypes/$icon.svg" ] ||
  fail "the character file type has no icon of its own (icon '$icon')"
for readme in "$root"/usr/share/doc/kormo-*/README; do
  ! grep -n "build/\|src/\|tools/dev.sh" "$readme" || fail "$readme points into the source tree"
done
home=$scratch/home
mkdir -p "$home/in" "$home/out" "$home/config" "$home/data"
cp -r "$src/examples/hinata/." "$home/in/"
cp "$driver" "$scratch/driver.so"
chmod 644 "$scratch/driver.so"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home" LANG=C.UTF-8 "$@"
}
before=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)

# From here a failure shows the window's logs too.
fail() { echo "FAIL: $*" >&2; cat "$home"/*.log >&2 2>/dev/null; exit 1; }

version=$(run "${as_user[@]}" "$root/usr/bin/kormo-cli" --version | head -n 1)
[ "$version" = "kormo-cli (Kormo Utilities) 2.10.0" ] || fail "kormo-cli --version: $version"
version=$(run "${as_user[@]}" "$root/usr/bin/kormo-utilities" --version)
[ "$version" = "Kormo Utilities ver2.10.00" ] || fail "kormo-utilities --version: $version"

log=$home/dialogs.log
(cd "$home" && run QT_QPA_PLATFORM=offscreen KORMO_DRIVER_FOLDER="$home/out" KORMO_DRIVER_LOG="$log" \
   LD_PRELOAD="$scratch/driver.so" timeout 120 "${as_user[@]}" "$root/usr/bin/kormo-utilities" \
   "$home/in/hinata.txt") || fail "the window ended with $?"

cat "$log"
grep -qx "box: 情報 | データファイルの解析が終わりました。 / OKボタンを押せばファイルを書き出します。" "$log" ||
  fail "no confirmation"
grep -qx "folder dialog: 書き出し先フォルダの選択 | $home/in" "$log" ||
  fail "the folder dialog did not open in the base file's folder"
grep -q "書き出し先: $home/out\$" "$log" || fail "the final message does not name the folder"
grep -q "Critical\|開けません\|作成できません" "$log" && fail "an error was shown"
diff -r "$src/examples/expected-2.10" "$home/out" || fail "the converted files differ"

# The 2.10 character just written, given to the window as a file manager would: it opens on
# Dr.Pelmo with its findings, and the file is left as it was.
kmc=$home/out/hinata.kmc
kmc_before=$(sha256sum < "$kmc")
doctor_log=$home/doctor.log
(cd "$home" && run QT_QPA_PLATFORM=offscreen KORMO_DRIVER_DOCTOR=1 KORMO_DRIVER_LOG="$doctor_log" \
   LD_PRELOAD="$scratch/driver.so" timeout 120 "${as_user[@]}" "$root/usr/bin/kormo-utilities" \
   "$kmc") || fail "the window ended with $? on the .kmc"
cat "$doctor_log"
grep -q "^page: TabDoctor | summary: エラー" "$doctor_log" || fail "the .kmc did not open on Dr.Pelmo"
grep -q "^finding: " "$doctor_log" || fail "Dr.Pelmo showed no findings"
grep -q "^box: " "$doctor_log" && fail "a box was shown for the .kmc"
[ "$(sha256sum < "$kmc")" = "$kmc_before" ] || fail "the .kmc was changed"
after=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "something was written next to the program"
[ -z "$(find "$home/config" "$home/data" -mindepth 1)" ] || fail "settings were written"
echo "ok"
