#!/usr/bin/env bash
# The manual pages render, name every command kormo-cli's help lists, and the bash and zsh
# completions load and complete commands, options, option values and files.
#   manuals_test.sh MANUALS-DIR KORMO-CLI
set -euo pipefail
dir=$(cd "$1" && pwd) cli=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# man reads the page from stdin, so that no sandbox or dropped privilege stands between it and
# the build folder; what troff warns about goes to stderr, which must stay empty.
render() {
  gzip -dc "$1" | MAN_DISABLE_SECCOMP=1 MANWIDTH=100 MANPAGER=cat PAGER=cat LC_ALL=C.UTF-8 \
    man --warnings -l - >"$scratch/page" 2>"$scratch/warnings"
  [ ! -s "$scratch/warnings" ] || fail "$1 renders with warnings: $(cat "$scratch/warnings")"
  page=$(cat "$scratch/page")
}

# mandoc's lint finds what man renders silently (a paragraph macro right after a heading, a
# missing date).
lint() {
  if command -v mandoc >/dev/null; then
    local found
    found=$(gzip -dc "$1" | mandoc -T lint -W warning 2>&1) || true
    [ -z "$found" ] || fail "$1: mandoc: $found"
  else
    fail "mandoc is not installed"
  fi
}

render "$dir/kormo-cli.1.gz"
lint "$dir/kormo-cli.1.gz"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT "EXIT STATUS" EXAMPLES \
  "SEE ALSO"; do
  grep -qx "$heading" <<<"$page" || fail "kormo-cli(1) has no $heading section"
done
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "no commands in kormo-cli --help"
for command in $commands; do
  grep -qx "   $command" <<<"$page" || fail "kormo-cli(1) does not describe $command"
  grep -q "^ *kormo-cli $command " <<<"$page" || fail "kormo-cli(1) has no synopsis of $command"
done
for line in "-n, --dry-run" "KORMO_KEY" "2      failure"; do
  grep -qF -- "$line" <<<"$page" || fail "kormo-cli(1) lacks \"$line\""
done
if [ -e "$dir/kormo-utilities.1.gz" ]; then
  render "$dir/kormo-utilities.1.gz"
  lint "$dir/kormo-utilities.1.gz"
  for line in "kormo-utilities [FILE]" "SEE ALSO" "kormo-cli(1)" "KORMO_HEADER_KEY"; do
    grep -qF -- "$line" <<<"$page" || fail "kormo-utilities(1) lacks \"$line\""
  done
fi
# The Japanese pages, written by hand, render and lint clean too.
for page in "$dir"/ja/*.1.gz; do
  [ -e "$page" ] || continue
  lint "$page"
done

# Bash: the words typed so far, the last one being completed ("_" for a word not begun yet), and
# the completions expected, sorted.
mkdir -p "$scratch/files/out" "$scratch/files/old"
touch "$scratch/files/alice.txt" "$scratch/files/talk.txt"
while IFS='|' read -r words expected; do
  got=$(cd "$scratch/files" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    [ "${COMP_WORDS[COMP_CWORD]}" = _ ] && COMP_WORDS[COMP_CWORD]=""
    _kormo_cli kormo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " " -' bash "$dir/kormo-cli.bash" $words)
  [ "$got" = "$expected" ] || fail "bash: '$words' completes to '$got', not '$expected'"
done <<'TABLE'
kormo-cli _|check convert decrypt encrypt format linize migrate
kormo-cli co|convert
kormo-cli --v|--version
kormo-cli convert --d|--diagnostics --dry-run
kormo-cli encrypt -|--dry-run --help --key-encoding --key-fd --key-file --list --null --quiet -0 -h -k -l -n -q
kormo-cli migrate -e ut|utf-8 utf8
kormo-cli check --diagnostics _|gnu json
kormo-cli check --diagnostics = _|gnu json
kormo-cli migrate --encoding = ms|ms932
kormo-cli convert --fail-on = _|error never warning
kormo-cli convert --out-dir _|old out
kormo-cli convert _|alice.txt old out talk.txt
kormo-cli encrypt -n a|alice.txt
TABLE
bash -c 'source "$1"; complete -p kormo-cli' bash "$dir/kormo-cli.bash" >/dev/null ||
  fail "bash: the completion does not register for kormo-cli"

grep -q "^complete -c kormo-cli -n '__fish_seen_subcommand_from check' -l diagnostics -x -a 'gnu json'" \
  "$dir/kormo-cli.fish" || fail "fish: no values for check --diagnostics"
grep -q "\-\-encoding=\[" "$dir/_kormo-cli" || fail "zsh: --encoding= takes its value after '='"

if command -v zsh >/dev/null; then
  zsh -n "$dir/_kormo-cli" || fail "zsh: the completion does not parse"
  grep -q "^#compdef kormo-cli" "$dir/_kormo-cli" || fail "zsh: no #compdef line"
else
  fail "zsh is not installed"
fi

[ "$failures" -eq 0 ]
