#!/usr/bin/env python3
"""Turns the figures of one bench/run.sh run into the Markdown summary of bench/RESULTS.md.

    summarize.py RESULTS_DIR MEGABYTES
"""

import json
import os
import sys


def load(path):
    with open(path) as f:
        return json.load(f)


def gbench(out, name):
    """name -> benchmark entry of a Google Benchmark JSON file."""
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return {}
    entries = load(path)["benchmarks"]
    # With repetitions only the aggregates are kept: take each benchmark's median.
    medians = {b["run_name"]: b for b in entries if b.get("aggregate_name") == "median"}
    return medians or {b["name"]: b for b in entries}


def median(out, name):
    """command name -> median seconds of a hyperfine JSON file."""
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return {}
    return {r["command"]: r["median"] for r in load(path)["results"]}


def mbps(entry):
    return entry["bytes_per_second"] / 1e6


def verdict(ok):
    return "met" if ok else "**missed**"


def main():
    out, mb = sys.argv[1], sys.argv[2]
    rows = []

    codec = gbench(out, "codec_bench")
    if codec:
        mem = mbps(codec["BM_Memcpy"])
        dec = mbps(codec["BM_DecodeCp932"])
        enc = mbps(codec["BM_EncodeCp932"])
        allocs = codec["BM_RoundTripPerLine"]["allocs_per_line"]
        rows.append(("cp932 decode", f"{dec:,.0f} MB/s; memcpy {mem:,.0f} MB/s (1/{mem / dec:.1f})",
                     "≥ 500 MB/s and ≥ 1/40 memcpy", verdict(dec >= 500 and mem / dec <= 40)))
        rows.append(("cp932 encode", f"{enc:,.0f} MB/s (1/{mem / enc:.1f} of memcpy)",
                     "≥ 500 MB/s and ≥ 1/40 memcpy", verdict(enc >= 500 and mem / enc <= 40)))
        rows.append(("heap allocations per line, line-by-line round trip", f"{allocs:.3f}", "0",
                     verdict(allocs < 0.01)))

    crypt = gbench(out, "crypt_bench")
    if crypt:
        for name, entry in sorted(crypt.items()):
            rate = mbps(entry)
            if name.startswith("BM_CryptLine/"):
                rows.append((f"`CryptLine` ({name.split('/')[-1]} bytes)", f"{rate:,.0f} MB/s",
                             "≥ 1,000 MB/s", verdict(rate >= 1000)))
            else:
                rows.append((f"`{name[3:]}` (a whole file's text: line splitting and cipher)",
                             f"{rate:,.0f} MB/s", "(information)", ""))

    fmt = gbench(out, "format_bench")
    if fmt:
        sizes = [k for k in fmt if k.startswith("BM_FormatScript/")]
        per_unit = {k: 1e3 / mbps(fmt[k]) for k in sizes}  # ns per output byte
        spread = max(per_unit.values()) / min(per_unit.values())
        detail = ", ".join(f"{k.split('/')[-1]}: {v:.2f} ns/B" for k, v in per_unit.items())
        rows.append(("`FormatScript` time per output byte, 1 KB / 1 MB / 10 MB", detail + f"; spread {spread:.2f}×",
                     "within 1.2×", verdict(spread <= 1.2)))
        for k, e in fmt.items():
            if k.startswith("BM_FormatDeep/"):
                depth = k.split("/")[1]
                what = "refused as too large" if e.get("refused") else "formatted"
                rows.append((f"`FormatScript` nested {depth} deep", f"{e['real_time']:.0f} ms, {what}",
                             "no recursion, no crash", "met"))

    mig = gbench(out, "migrate_bench")
    if mig:
        e = mig["BM_MigrateLine"]
        rows.append(("`MigrateLine` in-process", f"{mbps(e):,.0f} MB/s, {e['allocs_per_line']:.1f} allocations per line",
                     "(information)", ""))
        e = mig.get("BM_MigrateText")
        if e:
            rows.append(("migration of a whole text in-process, as `kormo-cli migrate` walks it",
                         f"{mbps(e):,.0f} MB/s, {e['allocs_per_line']:.1f} allocations per line",
                         "(information)", ""))

    m = median(out, "migrate")
    if m:
        ours, iconv = m["kormo-cli migrate"], m["iconv round trip"]
        rows.append((f"`kormo-cli migrate` on {mb} MB vs iconv round trip",
                     f"{ours:.2f} s vs {iconv:.2f} s = {ours / iconv:.2f}×", "≤ 0.5×", verdict(ours / iconv <= 0.5)))

    c = median(out, "convert")
    if c:
        half = next(v for k, v in c.items() if "/2" in k)
        full = next(v for k, v in c.items() if "/2" not in k)
        rows.append((f"`kormo-cli convert`, {mb} MB vs {mb}/2 MB", f"{full:.2f} s vs {half:.2f} s = {full / half:.2f}×",
                     "≤ 2.1×", verdict(full / half <= 2.1)))
        rss_path = os.path.join(out, "convert_rss_kb.txt")
        if os.path.exists(rss_path):
            rss = int(open(rss_path).read().split()[-1]) * 1024
            data = int(open(os.path.join(out, "convert_input_bytes.txt")).read())
            limit = 3 * data + 30 * 2**20
            rows.append((f"`convert` peak memory, {data / 1e6:.0f} MB of data files",
                         f"{rss / 2**20:.0f} MiB (limit {limit / 2**20:.0f} MiB)", "≤ 3× data + 30 MB",
                         verdict(rss <= limit)))

    e = median(out, "encrypt")
    if e:
        ours, cp = e["kormo-cli encrypt"], e["cp twice + sync"]
        rows.append((f"`kormo-cli encrypt` on {mb} MB vs 2× cp + sync", f"{ours:.2f} s vs {cp:.2f} s = {ours / cp:.2f}×",
                     "≤ 3×", verdict(ours / cp <= 3)))

    g = median(out, "gui")
    if g:
        ours, bare = g["kormo window"], g["bare QMainWindow"]
        rows.append(("GUI cold start to the first shown window (offscreen)",
                     f"{ours * 1e3:.1f} ms vs {bare * 1e3:.1f} ms = {ours / bare:.2f}×", "≤ 1.3×",
                     verdict(ours / bare <= 1.3)))
        label = g.get("bare QMainWindow with one label")
        if label:
            rows.append(("… against a bare QMainWindow showing one Japanese label in the window's fonts",
                         f"{ours * 1e3:.1f} ms vs {label * 1e3:.1f} ms = {ours / label:.2f}×", "(floor)", ""))

    w = median(out, "gui_convert")
    if w:
        ours, cli = w["window convert"], w["kormo-cli convert"]
        rows.append((f"Convert in the window vs `kormo-cli convert`, {mb}/2 MB character (offscreen)",
                     f"{ours:.2f} s vs {cli:.2f} s = {ours / cli:.2f}×", "≤ 1.5×", verdict(ours / cli <= 1.5)))
        cpu = {r["command"]: r["user"] + r["system"]
               for r in load(os.path.join(out, "gui_convert.json"))["results"]}
        ours, cli = cpu["window convert"], cpu["kormo-cli convert"]
        rows.append(("… CPU time (user + system, mean)", f"{ours:.2f} s vs {cli:.2f} s = {ours / cli:.2f}×",
                     "(information)", ""))
        kb = {}
        for who in ("window", "cli"):
            path = os.path.join(out, f"gui_convert_rss_kb_{who}.txt")
            if os.path.exists(path):
                kb[who] = int(open(path).read().split()[-1])
        if len(kb) == 2:
            rows.append(("… peak memory (resident set), window vs CLI",
                         f"{kb['window'] / 1024:.0f} MiB vs {kb['cli'] / 1024:.0f} MiB = {kb['window'] / kb['cli']:.2f}×",
                         "≤ 2×", verdict(kb["window"] <= 2 * kb["cli"])))

    a_path = os.path.join(out, "gui_analyzer.txt")
    if os.path.exists(a_path):
        a = dict(line.split() for line in open(a_path) if line.strip())
        rows.append(("Analyzer idle with a 1 MB line in the area, cursor in it (offscreen)",
                     f"{float(a['idle_cpu_1mb_line']) * 100:.1f}% of a core", "no busy core",
                     verdict(float(a["idle_cpu_1mb_line"]) < 0.02)))
        rows.append(("… idle with the million lines Analyze made of it",
                     f"{float(a['idle_cpu_1m_lines']) * 100:.1f}% of a core", "(information)", ""))
        for step in ("analyze", "linize"):
            rows.append((f"… {step.capitalize()}: whole time, the longest the window did not answer",
                         f"{float(a[step + '_seconds']):.2f} s, {float(a[step + '_longest_stall_ms']):.0f} ms",
                         "(information)", ""))

    load_path = os.path.join(out, "load.txt")
    if os.path.exists(load_path):
        rows.append(("machine load at the end of the run", open(load_path).read().strip().split("load average:")[-1].strip(),
                     "(information)", ""))

    print("| measure | this run | goal | |")
    print("|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
