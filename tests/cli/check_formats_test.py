#!/usr/bin/env python3
"""kormo-cli check's output forms read by what reads them: the gnu form by Vim's default
'errorformat' (vim -es), the JSON lines by their published schema, the SARIF log by the required
properties of SARIF 2.1.0, and the GitHub form by the documented workflow-command syntax.

usage: check_formats_test.py KORMO_CLI JSON_SCHEMA SARIF_SCHEMA"""
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema

CLI, JSON_SCHEMA, SARIF_SCHEMA = sys.argv[1:4]
KEYS = ["data02", "dataa1", "dataa2", "datab1", "datab2", "datac1", "datac2"]


def write_character(root):
    """A 2.10 character with findings on lines, on a whole file, merged over lines, and with a
    folder and a file name that need escaping in a URI and in a workflow command."""
    folder = "My Chara,1%"
    base = ["version", "210", "name", "Alice", "folder", folder, "defaultbitmap", "face.gif",
            "transparentbitmap", "false"]
    os.makedirs(os.path.join(root, folder))
    for i, key in enumerate(KEYS):
        name = "d%d.kmd" % i
        base += [key, name]
        lines = ["\\0hi\\e"]
        if i == 0:
            lines = ["ok", "{a", "あい{$::x}".encode("cp932").decode("latin-1"), "{b", "\"x{2,1}\",\"r\""]
        with open(os.path.join(root, folder, name), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("latin-1"))
    with open(os.path.join(root, folder, "d1.kmd"), "wb") as f:
        f.write(b"")  # a finding about the whole file
    with open(os.path.join(root, "alice.kmc"), "wb") as f:
        f.write("".join(l + "\r\n" for l in base).encode("ascii"))


def check(root, form):
    r = subprocess.run([CLI, "check", "--diagnostics", form, "alice.kmc"], cwd=root,
                       capture_output=True)
    assert r.returncode == 4, (form, r.returncode, r.stderr)
    return r.stdout.decode("utf-8")


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def gnu_by_vim(root):
    out = check(root, "gnu")
    with open(os.path.join(root, "out.txt"), "w", encoding="utf-8") as f:
        f.write(out)
    qf = os.path.join(root, "qf.txt")
    subprocess.run(
        ["vim", "-u", "NONE", "-i", "NONE", "-N", "-es",
         "-c", "set encoding=utf-8", "-c", "cgetfile out.txt",
         "-c", "call writefile(map(getqflist(), {_, e -> printf('%s|%d|%d|%d|%s', "
               "bufname(e.bufnr), e.lnum, e.col, e.valid, e.text)}), 'qf.txt')",
         "-c", "qa!"], cwd=root, check=True, stdin=subprocess.DEVNULL)
    with open(qf, encoding="utf-8") as f:
        entries = [l.rstrip("\n").split("|", 4) for l in f]
    lines = out.splitlines()
    expect(len(entries) == len(lines), (entries, lines))
    located = 0
    for line, (name, lnum, col, valid, text) in zip(lines, entries):
        m = re.match(r"^(.+?):(\d+):(\d+): (.*)$", line)
        if m is None:  # a finding about a whole file: no place to go to
            expect(line.startswith("My Chara,1%/d1.kmd: warning: "), line)
            continue
        located += 1
        expect(valid == "1", ("not an error entry", line))
        expect((name, lnum, col) == (m.group(1), m.group(2), m.group(3)), (line, name, lnum, col))
        expect(text.strip() == m.group(4), (line, text))
    expect(located >= 4, out)
    # The columns count characters: "あい{$::x}" puts the tag at 3.
    expect(any(e[1:3] == ["3", "3"] for e in entries), entries)


def json_by_schema(root):
    with open(JSON_SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    objects = [json.loads(l) for l in check(root, "json").splitlines()]
    for o in objects:
        jsonschema.validate(o, schema, cls=jsonschema.Draft202012Validator)
    merged = [o for o in objects if o["more_lines"]]
    expect(merged and merged[0]["code"] == "braces" and merged[0]["more_lines"] == [4], objects)
    expect(any(o["line"] is None for o in objects), "a whole-file finding")


def sarif_by_schema(root):
    with open(SARIF_SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    log = json.loads(check(root, "sarif"))
    jsonschema.validate(log, schema, cls=jsonschema.Draft202012Validator,
                        format_checker=jsonschema.FormatChecker())
    run = log["runs"][0]
    rules = run["tool"]["driver"]["rules"]
    for result in run["results"]:
        expect(rules[result["ruleIndex"]]["id"] == result["ruleId"], result)
        uri = result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
        expect(uri.startswith("My%20Chara%2C1%25/") or uri == "alice.kmc", uri)


def github_by_syntax(root):
    out = check(root, "github")
    form = re.compile(r"^::(error|warning|notice) file=([^,:]+)(,line=\d+(,col=\d+)?(,endColumn=\d+)?)?"
                      r",title=([a-z0-9-]+)::(.*)$")
    for line in out.splitlines():
        m = form.match(line)
        expect(m is not None, line)
        expect(m.group(2).startswith("My Chara%2C1%25/") or m.group(2) == "alice.kmc", line)


def main():
    with tempfile.TemporaryDirectory() as root:
        write_character(root)
        for test in (gnu_by_vim, json_by_schema, sarif_by_schema, github_by_syntax):
            test(root)
            print("ok", test.__name__)


main()
