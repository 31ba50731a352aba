// The WebAssembly Convert against the native kormo-cli convert on one character, in one run, and
// the same character through the page in headless chromium (from the click to the download, and
// the longest time the page's thread was held meanwhile).
//   node web/bench/convert_bench.mjs BASEFILE KORMO_CLI [RUNS]
// BASEFILE is a character's 2.00 base file, e.g. bench/run.sh's build/bench/data/char1/base.txt
// (50 MB); KORMO_CLI the kormo-cli to compare with (the bench preset's). Prints Markdown rows.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

import { loadModule, mkTemp, readHostTree, removeMemTree, removeScratch, repo, writeMemTree } from '../test/support.mjs';

const [baseFile, cli, runsArg] = process.argv.slice(2);
if (!baseFile || !cli) {
  console.error('usage: node web/bench/convert_bench.mjs BASEFILE KORMO_CLI [RUNS]');
  process.exit(1);
}
const runs = Number(runsArg ?? 5);
const folder = path.dirname(path.resolve(baseFile));
const baseName = path.basename(baseFile);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const files = readHostTree(folder);
const megabytes = [...files.values()].reduce((n, b) => n + b.length, 0) / 1e6;

// ---- Node: the module against kormo-cli, turn by turn ----
const m = await loadModule();
removeMemTree(m.FS, '/k');
writeMemTree(m.FS, '/k', files);
const out = mkTemp('kormo-bench-out-');
// Wall times, and processor times (user + system), which a busy machine disturbs less.
const web = [];
const native = [];
const webCpu = [];
const nativeCpu = [];
for (let i = 0; i < runs; ++i) {
  removeMemTree(m.FS, '/out');
  m.FS.mkdir('/out');
  let t = performance.now();
  const before = process.cpuUsage();
  const r = m.convert(`/k/${baseName}`, '/out', true, false, null);
  const used = process.cpuUsage(before);
  web.push(performance.now() - t);
  webCpu.push((used.user + used.system) / 1000);
  if (r.outcome !== 'written') throw new Error(`web convert: ${r.outcome} ${r.error}`);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out);
  t = performance.now();
  const run = spawnSync('/usr/bin/time', ['-f', '%U %S', cli, 'convert', '--yes', '--out-dir', out,
    path.resolve(baseFile)], { stdio: ['ignore', 'ignore', 'pipe'] });
  if (run.status !== 0) throw new Error(`kormo-cli convert: ${run.stderr}`);
  const times = run.stderr.toString();
  native.push(performance.now() - t);
  const [u, s] = times.trim().split('\n').pop().split(' ').map(Number);
  nativeCpu.push((u + s) * 1000);
}
fs.rmSync(out, { recursive: true, force: true });

// ---- The page in chromium ----
const site = path.join(repo, 'build/web/site');
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
  const file = path.join(site, path.normalize(rel));
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  const type = { '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html', '.css': 'text/css' }[path.extname(file)];
  res.writeHead(200, type ? { 'Content-Type': type } : {});
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', headless: true, userDataDir: mkTemp('kormo-bench-chromium-'),
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const downloads = mkTemp('kormo-bench-downloads-');
// A fresh tab for each turn: what the last turn left for the garbage collector is not this one's.
async function openPage() {
  const page = await browser.newPage();
  await (await page.createCDPSession()).send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.evaluateOnNewDocument(() => {
    // The browser's record of long tasks (over 50 ms), and the time between two frames, which
    // takes in the drawing too; each from the time the test says on.
    window.from = Infinity;
    window.longest = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.startTime >= window.from) window.longest = Math.max(window.longest, e.duration);
      }
    }).observe({ type: 'longtask', buffered: true });
    window.longestFrame = 0;
    let last = 0;
    const frame = (now) => {
      if (last && last >= window.from) window.longestFrame = Math.max(window.longestFrame, now - last);
      last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready=yes]');
  return page;
}
const browserRuns = [];
const longests = [];
const longestFrames = [];
for (let i = 0; i < Math.min(runs, 3); ++i) {
  const page = await openPage();
  await (await page.$('#conv-folder')).uploadFile(folder);
  const wanted = `${path.basename(folder)}/${baseName}`;
  await page.waitForFunction((w) => document.getElementById('conv-base').value === w, { timeout: 0 }, wanted);
  await page.evaluate(() => { window.from = performance.now(); });
  let t = performance.now();
  await page.click('#conv-run');
  await page.waitForSelector('#dialog[open]', { timeout: 0 });
  const checking = performance.now() - t;
  t = performance.now();
  await page.click('#dialog-buttons button');
  const zip = path.join(downloads, `${baseName.replace(/\.[^.]*$/, '')}-2.10.zip`);
  while (!fs.existsSync(zip)) await new Promise((r) => setTimeout(r, 20));
  const writing = performance.now() - t;
  browserRuns.push([checking, writing]);
  // The report area has taken the whole report and the last message is shown.
  await page.waitForFunction(() => !document.getElementById('conv-report').dataset.filling, { timeout: 0 });
  await page.waitForSelector('#dialog[open]');
  longests.push(await page.evaluate(() => window.longest));
  longestFrames.push(await page.evaluate(() => window.longestFrame));
  await page.click('#dialog-buttons button');
  fs.rmSync(zip);
  await page.close();
}
await browser.close();
server.close();
removeScratch();

const ms = (x) => `${(x / 1000).toFixed(2)} s`;
const w = median(web);
const n = median(native);
console.log(`| character | ${megabytes.toFixed(1)} MB in ${files.size} files, ${runs} turns, medians |`);
console.log(`| WebAssembly Convert in Node ${process.version} vs native kormo-cli convert | ${ms(w)} vs ${ms(n)} = ${(w / n).toFixed(2)}× (goal ≤ 2×) |`);
console.log(`| runs (web / native) | ${web.map(ms).join(', ')} / ${native.map(ms).join(', ')} |`);
const wc = median(webCpu);
const nc = median(nativeCpu);
console.log(`| processor time (user + system), web vs native | ${ms(wc)} vs ${ms(nc)} = ${(wc / nc).toFixed(2)}× |`);
const check = median(browserRuns.map((r) => r[0]));
const write = median(browserRuns.map((r) => r[1]));
console.log(`| the page in chromium: choose → confirmation, OK → .zip downloaded | ${ms(check)} + ${ms(write)} = ${ms(check + write)} |`);
const each = (xs) => xs.map((x) => `${Math.round(x)} ms`).join(', ');
console.log(`| longest time the page's thread was held meanwhile, each turn | ${each(longests)} (goal ≤ 100 ms) |`);
console.log(`| longest time between two frames meanwhile, each turn | ${each(longestFrames)} |`);
