#!/usr/bin/env python3
"""Fault injection for every command that writes.

    fault_test.py GROUP    (convert, encrypt, decrypt, save_list, migrate, format, linize)

Each group sets up a small scratch tree, runs the command once cleanly (the expected result), then
once per fault: ENOSPC on the 1st, 2nd, ... write, EIO on the 1st, 2nd, ... fsync, EIO on the
1st, 2nd, ... early writeback (sync_file_range) and EIO on every read of a file of the scratch
tree (strace -e inject), a read-only target folder for a user who is not root, a folder where a
file should be, and standard output on /dev/full. After every faulty run: the exit status is 2
with a message naming the file (or standard output/error), every file that is not an output is
byte-identical to before, every output is either its old content or its complete new content, no
temporary file is left, and a .bak that exists is byte-identical to its source as it was before.
A system without early writeback (ENOSYS) must give the clean run's result.

Needs KORMO_CLI (and KORMO_FAULT_HELPER for save_list). Exits 77 when nothing could be run.
"""

import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLI = os.environ.get("KORMO_CLI", "")
HELPER = os.environ.get("KORMO_FAULT_HELPER", "")
KEY = b"k3y"
HEADER_KEY = b"SilverFernKey"
NOBODY = 65534

failures = []
ran = 0


def fail(case, what):
    failures.append(f"{case}: {what}")
    print(f"FAIL {case}: {what}", file=sys.stderr)


# ---------------------------------------------------------------------------------------------
# Scratch trees


def write_tree(root, files):
    """files: relative path -> bytes, or None for a folder."""
    for rel, content in sorted(files.items()):
        path = os.path.join(root, rel)
        if content is None:
            os.makedirs(path, exist_ok=True)
            os.chmod(path, 0o755)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, 0o644)


def snapshot(root):
    """Relative path -> bytes, or None for a folder, of everything under root."""
    out = {}
    for folder, dirs, names in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(folder, d), root)] = None
        for n in names:
            p = os.path.join(folder, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, root)] = f.read()
    return out


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


@functools.lru_cache(maxsize=None)
def crypt_line(line, key, decrypt=False):
    stream = [b % 20 for b in key]
    if not stream:
        return line
    out = bytearray()
    for i, c in enumerate(line):
        k = stream[i % len(stream)]
        if c < 32:
            out.append(c)
        elif decrypt:
            r = c - k
            out.append(r + 224 if r < 32 else r)
        else:
            r = c + k
            out.append(r - 224 if r > 255 else r)
    return bytes(out)


def encrypted_file(lines):
    head = b"encrypted" + crypt_line(KEY, HEADER_KEY)
    return crlf(head, *[crypt_line(line, KEY) for line in lines])


# ---------------------------------------------------------------------------------------------
# Scenarios: what each command reads, writes and prints


class Scenario:
    def __init__(self, files, argv, outputs, baks=None, env=None, first_output=None,
                 folder_cases=(), readonly=(), stdout_only=False, prints=True, long_files=False):
        self.files = files              # the tree before the run
        self.argv = argv                # with {root} in place of the scratch folder
        self.outputs = set(outputs)     # files the command may replace (old or new content)
        self.baks = baks or {}          # backup -> its source
        self.env = env or {}
        self.first_output = first_output  # the file a read-only folder must be named by
        self.folder_cases = folder_cases  # (path made a folder, path the message names)
        self.readonly = readonly          # folders made read-only for the read-only case
        self.stdout_only = stdout_only    # writes nothing but standard output and error
        self.prints = prints              # writes to standard output when it succeeds
        self.long_files = long_files      # writes files long enough to go to disk early


DATA_LINES = [
    [b"{topic}", b'"*hello?*","reply"', b"face.gif", b"\x82\xa0\x82\xa2{$name}"],
    [b"{Like{", b"plain"],
    [b"a"], [], [b"\x81\x7b{RandomB1}"], [b'"(a+b)","x","y"'], [b"last"],
]
DATA_NAMES = [b"d0.txt", b"d1.txt", b"d2", b"d3.txt", b"d4.txt", b"d5.txt", b"d6.txt"]
OUT_NAMES = ["d0.kmd", "d1.kmd", "d2.kmd", "d3.kmd", "d4.kmd", "d5.kmd", "d6.kmd"]


def convert_scenario():
    files = {"src/base.txt": crlf(b"x", b" Chara ", b"Chara\\", *DATA_NAMES, b"face.bmp",
                                  b"b1", b"b2", b"b3")}
    for name, lines in zip(DATA_NAMES, DATA_LINES):
        files["src/Chara/" + name.decode()] = crlf(*lines)
    # Old results of an earlier run: a failed run must leave each of them whole.
    files["dst/Chara/d0.kmd"] = b"old d0\r\n"
    files["dst/Chara/d5.kmd"] = b"old d5\r\n"
    files["dst/base.kmc"] = b"old base\r\n"
    outputs = ["dst/Chara/" + n for n in OUT_NAMES] + ["dst/base.kmc", "dst/Chara"]
    return Scenario(
        files, [CLI, "convert", "--out-dir", "{root}/dst", "--yes", "{root}/src/base.txt"],
        outputs, first_output="dst/Chara/d0.kmd",
        folder_cases=[("dst/Chara/d2.kmd", "dst/Chara/d2.kmd"), ("dst/base.kmc", "dst/base.kmc")],
        readonly=["dst", "dst/Chara"])


# The third file is long enough to be read and written in several pieces.
CRYPT_PLAIN = [[b"first line", b"\x82\xa0\x82\xa2 kana", b"tab\there"], [b"second"],
               [b"third", b"", b"end"] + [b"a longer line of text \x82\xa0" * 4] * 30000]


def crypt_scenario(decrypt):
    files = {"list.txt": crlf(b"{root}/data/f1.txt", b"{root}/data/f2.txt")}
    baks = {}
    outputs = []
    for i, lines in enumerate(CRYPT_PLAIN, 1):
        rel = f"data/f{i}.txt"
        files[rel] = encrypted_file(lines) if decrypt else crlf(*lines)
        baks[f"data/f{i}.bak"] = rel
        outputs += [rel, f"data/f{i}.bak"]
    argv = [CLI, "decrypt" if decrypt else "encrypt", "--list", "{root}/list.txt",
            "{root}/data/f3.txt"]
    return Scenario(
        files, argv, outputs, baks=baks, env={"KORMO_KEY": KEY.decode()},
        first_output="data/f1.bak",
        folder_cases=[("data/f2.bak", "data/f2.bak"), ("data/f2.txt", "data/f2.txt")],
        readonly=["data"], long_files=True)


def save_list_scenario():
    files = {"lists/list.txt": b"old item\r\n"}
    argv = [HELPER, "save-list", "{root}/lists/list.txt", "/a/b.txt", "", "c.txt"]
    return Scenario(files, argv, ["lists/list.txt"], first_output="lists/list.txt",
                    folder_cases=[("lists/list.txt", "lists/list.txt")], readonly=["lists"],
                    prints=False)


def stdout_scenario(command):
    if command == "migrate":
        text = b"".join(crlf(*lines) for lines in DATA_LINES) * 40
    else:
        text = b"a{b|c{d|e}}f|" * 50 + b"\r\nsecond line\r\n"
    files = {"in/input.txt": text}
    return Scenario(files, [CLI, command, "{root}/in/input.txt"], [],
                    folder_cases=[("in/input.txt", "in/input.txt")], stdout_only=True)


SCENARIOS = {
    "convert": convert_scenario,
    "encrypt": lambda: crypt_scenario(False),
    "decrypt": lambda: crypt_scenario(True),
    "save_list": save_list_scenario,
    "migrate": lambda: stdout_scenario("migrate"),
    "format": lambda: stdout_scenario("format"),
    "linize": lambda: stdout_scenario("linize"),
}


# ---------------------------------------------------------------------------------------------
# Running


class Run:
    def __init__(self, code, out, err, trace):
        self.code, self.out, self.err, self.trace = code, out, err, trace


def fill(items, root):
    return [a.replace("{root}", root) for a in items]


def setup(scenario, root):
    files = {k: (None if v is None else v.replace(b"{root}", root.encode()))
             for k, v in scenario.files.items()}
    write_tree(root, files)
    os.chmod(root, 0o755)


def env_for(scenario, traced):
    env = dict(os.environ)
    env.update(scenario.env)
    # LeakSanitizer cannot work under ptrace; leaks are the other tests' business.
    if traced:
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return env


def run(scenario, root, inject=None, as_nobody=False, stdout_path=None, traced=False):
    argv = fill(scenario.argv, root)
    trace_path = os.path.join(root + ".trace")
    traced = traced or inject is not None
    if traced:
        argv = ["strace", "-f", "-y", "-s", "4096", "-o", trace_path,
                "-e", "trace=read,write,fsync,fdatasync,sync_file_range,"
                "rename,renameat,renameat2"] + \
               (["-e", "inject=" + inject] if inject else []) + argv
    if as_nobody and os.geteuid() == 0:
        argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv
    out_path = stdout_path or root + ".out"
    with open(out_path, "wb") as out, open(root + ".err", "wb") as err:
        code = subprocess.call(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               env=env_for(scenario, traced), cwd=root)
    out_bytes = b""
    if stdout_path is None:
        with open(out_path, "rb") as f:
            out_bytes = f.read()
    with open(root + ".err", "rb") as f:
        err_bytes = f.read()
    trace = ""
    if traced:
        with open(trace_path, encoding="utf-8", errors="replace") as f:
            trace = f.read()
    return Run(code, out_bytes, err_bytes, trace)


def traced_calls(scenario, root, names, under=None):
    """The numbers (from 1) of the calls among `names` that a clean traced run makes on files and
    standard streams (only on files under `under` when given). Calls on pipes are the sanitizer
    runtime's own probes, left alone."""
    r = run(scenario, root, traced=True)
    if r.code != 0:
        return None
    pattern = re.compile(r"^\d+\s+(" + "|".join(names) + r")\(\d+(?:<([^>]*)>)?", re.M)
    return [n for n, m in enumerate(pattern.finditer(r.trace), 1)
            if not (m.group(2) or "").startswith("pipe:") and
            (under is None or (m.group(2) or "").startswith(under + os.sep))]


TEMP_RE = re.compile(r"^\.(.+)~kormo-(?:new|bak|old)[0-7]$")


def expected_name(trace, root):
    """The file the injected call was saving, from the strace log: a temporary file names its
    target; a synced folder names the file last renamed into it; fd 1 and 2 name the streams."""
    last_target = None
    for line in trace.splitlines():
        m = re.search(r"rename(?:at2?)?\(.*\"([^\"]*)\"[^\"]*\)\s*=\s*0", line)
        if m:
            last_target = m.group(1)
        if "(INJECTED)" not in line:
            continue
        m = re.search(r"\((\d+)(?:<([^>]*)>)?", line)
        if not m:
            return None
        fd, path = int(m.group(1)), m.group(2) or ""
        if fd == 1:
            return "standard output"
        if fd == 2:
            return "standard error"
        base = os.path.basename(path)
        t = TEMP_RE.match(base)
        if t:
            return os.path.join(os.path.dirname(path), t.group(1))
        if os.path.isdir(path) and last_target:
            return last_target
        return path
    return None


def check_after(case, scenario, root, before, golden, r, named):
    global ran
    ran += 1
    if r.code != 2:
        fail(case, f"exit status {r.code}, expected 2; stderr: {r.err.decode(errors='replace')}")
    err = r.err.decode(errors="replace")
    if not err.startswith("kormo-cli: ") and not err.startswith("kormo-fault-helper: ") and \
            "\nkormo-cli: " not in err:
        fail(case, f"no error message: {err!r}")
    if named and named not in err:
        fail(case, f"message does not name {named}: {err!r}")
    after = snapshot(root)
    for rel, content in after.items():
        if TEMP_RE.match(os.path.basename(rel)):
            fail(case, f"temporary file left: {rel}")
            continue
        if rel in scenario.outputs:
            allowed = [before.get(rel, "missing"), golden.get(rel, "missing")]
            if content not in allowed:
                fail(case, f"output {rel} is neither its old nor its new content")
        elif rel.endswith("~") and rel[:-1] in scenario.outputs and rel[:-1] in before:
            # A replaced output's backup ("NAME~"), made with it in the final step.
            if content not in [before.get(rel, "missing"), before[rel[:-1]]]:
                fail(case, f"backup {rel} is not the old {rel[:-1]}")
        elif rel not in before:
            fail(case, f"unexpected file {rel}")
        elif content != before[rel]:
            fail(case, f"{rel} changed")
    for rel in before:
        if rel not in after:
            fail(case, f"{rel} disappeared")
    for bak, source in scenario.baks.items():
        if bak in after and after[bak] is not None and bak not in before:
            if after[bak] != before[source]:
                fail(case, f"{bak} is not byte-identical to {source} as it was")
        if after.get(source) != before.get(source) and bak not in after:
            fail(case, f"{source} was rewritten without its backup {bak}")


def fresh(base, case):
    root = os.path.join(base, case)
    os.makedirs(root)
    return root


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 1
    group = sys.argv[1]
    if not CLI or (group == "save_list" and not HELPER):
        print("KORMO_CLI / KORMO_FAULT_HELPER not set", file=sys.stderr)
        return 77
    scenario = SCENARIOS[group]()
    base = tempfile.mkdtemp(prefix=f"kormo-fault-{group}-")
    os.chmod(base, 0o755)
    try:
        # The clean run gives the expected outputs.
        root = fresh(base, "clean")
        setup(scenario, root)
        before = snapshot(root)
        r = run(scenario, root)
        if r.code != 0:
            fail("clean run", f"exit status {r.code}: {r.err.decode(errors='replace')}")
            return 1
        golden = snapshot(root)
        for rel in golden:
            if TEMP_RE.match(os.path.basename(rel)):
                fail("clean run", f"temporary file left: {rel}")

        strace_ok = shutil.which("strace") is not None and subprocess.call(
            ["strace", "-f", "-o", os.devnull, "-e", "inject=fsync:error=EIO", "true"]) == 0
        if strace_ok:
            root = fresh(base, "count")
            setup(scenario, root)
            writes = traced_calls(scenario, root, ["write"])
            root = fresh(base, "count-sync")
            setup(scenario, root)
            syncs = traced_calls(scenario, root, ["fsync", "fdatasync"])
            root = fresh(base, "count-read")
            setup(scenario, root)
            reads = traced_calls(scenario, root, ["read"], under=os.path.realpath(root))
            root = fresh(base, "count-writeback")
            setup(scenario, root)
            hints = traced_calls(scenario, root, ["sync_file_range"])
            if writes is None or syncs is None or reads is None or hints is None:
                fail("traced clean run", "failed under strace")
                writes = syncs = reads = hints = []
            if scenario.long_files and not hints:
                fail("traced clean run", "no early writeback: the long file is too short")
            faults = [(f"ENOSPC on write {n}", f"write:error=ENOSPC:when={n}") for n in writes]
            faults += [(f"EIO on fsync {n}", f"fsync,fdatasync:error=EIO:when={n}") for n in syncs]
            faults += [(f"EIO on read {n}", f"read:error=EIO:when={n}") for n in reads]
            faults += [(f"EIO on writeback {n}", f"sync_file_range:error=EIO:when={n}")
                       for n in hints]
            for i, (case, inject) in enumerate(faults):
                root = fresh(base, f"inject{i}")
                setup(scenario, root)
                before = snapshot(root)
                r = run(scenario, root, inject=inject)
                if "(INJECTED)" not in r.trace:
                    fail(case, "the fault was never injected")
                    continue
                named = expected_name(r.trace, root)
                if named is None:
                    fail(case, "cannot tell which file the injected call wrote")
                check_after(case, scenario, root, before, golden, r, named)
            if hints:
                case = "no early writeback on this system"
                root = fresh(base, "no-writeback")
                setup(scenario, root)
                before = snapshot(root)
                r = run(scenario, root, inject="sync_file_range:error=ENOSYS")
                after = snapshot(root)
                expected = {rel: golden[rel] if rel in scenario.outputs else content
                            for rel, content in before.items()}
                expected.update({rel: golden[rel] for rel in scenario.outputs if rel in golden})
                if "(INJECTED)" not in r.trace:
                    fail(case, "the fault was never injected")
                elif r.code != 0 or after != expected:
                    fail(case, f"exit status {r.code}, or a result unlike the clean run's")
        else:
            print("strace cannot inject faults here: injection cases skipped", file=sys.stderr)

        for i, (made_folder, named) in enumerate(scenario.folder_cases):
            case = f"folder at {made_folder}"
            root = fresh(base, f"folder{i}")
            files = dict(scenario.files)
            files[made_folder] = None
            sub = Scenario(files, scenario.argv, scenario.outputs, scenario.baks, scenario.env)
            setup(sub, root)
            os.makedirs(os.path.join(root, made_folder, "inside"), exist_ok=True)
            before = snapshot(root)
            r = run(sub, root)
            check_after(case, sub, root, before, golden, r, os.path.join(root, named))

        if scenario.readonly:
            can_drop = os.geteuid() != 0 or (shutil.which("setpriv") is not None and subprocess.call(
                ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                 scenario.argv[0], "--help"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL) in (0, 1))
            if can_drop:
                case = "read-only target folder"
                root = fresh(base, "readonly")
                setup(scenario, root)
                for rel in scenario.readonly:
                    os.makedirs(os.path.join(root, rel), exist_ok=True)
                    os.chmod(os.path.join(root, rel), 0o555)
                before = snapshot(root)
                r = run(scenario, root, as_nobody=True)
                check_after(case, scenario, root, before, golden, r,
                            os.path.join(root, scenario.first_output))
                for rel in scenario.readonly:
                    os.chmod(os.path.join(root, rel), 0o755)
            else:
                print("cannot run as another user: read-only case skipped", file=sys.stderr)

        if scenario.prints:
            case = "standard output on /dev/full"
            root = fresh(base, "devfull")
            setup(scenario, root)
            before = snapshot(root)
            r = run(scenario, root, stdout_path="/dev/full")
            check_after(case, scenario, root, before, golden, r, "standard output")
    finally:
        for folder, dirs, _ in os.walk(base):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(base, ignore_errors=True)

    print(f"{group}: {ran} faulty runs, {len(failures)} failed checks")
    if ran == 0:
        return 77
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
