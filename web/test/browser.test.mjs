// The site in Debian's chromium, headless, driven as an author would use it: each page, the
// downloads checked byte for byte, no request leaving the page's origin, and an accessibility
// check of every page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { unzipSync } from 'fflate';
import puppeteer from 'puppeteer-core';

import { mkTemp, readHostTree, removeScratch, repo, runCli, treeDiff } from './support.mjs';

const site = process.env.KORMO_SITE ?? path.join(repo, 'build/web/site');
const chromium = process.env.KORMO_CHROMIUM ?? '/usr/bin/chromium';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const served = []; // every path asked of the server
let server;
let origin;
let browser;
let page;
let downloads;
const offOrigin = []; // every request the page made elsewhere
const violations = []; // Content-Security-Policy reports

before(async () => {
  server = http.createServer((req, res) => {
    served.push(req.url);
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(site, path.normalize(rel));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: mkTemp('kormo-web-chromium-'),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  downloads = mkTemp('kormo-web-downloads-');
  const context = browser.defaultBrowserContext();
  await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith('blob:') && !url.startsWith('data:')) offOrigin.push(url);
  });
  page.on('pageerror', (e) => violations.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.cspViolations = [...(window.cspViolations ?? []), `${e.violatedDirective} ${e.blockedURI}`];
    });
    // The longest time the page's thread was held, from the browser's own record of long tasks.
    window.longest = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longest = Math.max(window.longest, e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready=yes]');
});

after(async () => {
  await browser?.close();
  server?.close();
  removeScratch();
});

// Waits for a download named `name` and returns its bytes (the file is then removed).
async function downloaded(name) {
  const p = path.join(downloads, name);
  for (let i = 0; i < 600; ++i) {
    if (fs.existsSync(p)) {
      const bytes = fs.readFileSync(p);
      fs.rmSync(p);
      return bytes;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no download ${name}`);
}

function zipTree(bytes) {
  return new Map(Object.entries(unzipSync(new Uint8Array(bytes))).map(([n, b]) => [n, Buffer.from(b)]));
}

// The dialog's text once it is open; `answer` is the caption of the button to press.
async function dialogSays(answer) {
  await page.waitForSelector('#dialog[open]');
  const text = await page.$eval('#dialog-text', (e) => e.textContent);
  const shown = await page.$eval('#dialog', (e) => e.dataset.shown);
  const buttons = await page.$$('#dialog-buttons button');
  for (const b of buttons) {
    if ((await b.evaluate((e) => e.textContent)) === answer) {
      await b.click();
      // Closed, or already showing the next message.
      await page.waitForFunction((n) => {
        const d = document.getElementById('dialog');
        return !d.open || d.dataset.shown !== n;
      }, {}, shown);
      return text;
    }
  }
  throw new Error(`no button ${answer} in a dialog saying ${text}`);
}

async function tab(name) {
  await page.click(`#tab-${name}`);
}

async function axeCheck() {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    // Evaluated by the test's own channel: the page's policy allows no script but its own.
    await page.evaluate(fs.readFileSync(path.join(repo, 'web/node_modules/axe-core/axe.min.js'), 'utf8'));
  }
  const results = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return results.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

// The report area's text once it has taken every piece.
async function reportText() {
  await page.waitForFunction(() => !document.getElementById('conv-report').dataset.filling, { timeout: 0 });
  return page.$eval('#conv-report', (e) => e.textContent);
}

test('Convert: the sample folder, confirmed, downloads the expected 2.10 files as one zip', async () => {
  await tab('conv');
  const input = await page.$('#conv-folder');
  await input.uploadFile(path.join(repo, 'examples/hinata'));
  // The one base file that fits is chosen already.
  await page.waitForFunction(() => document.getElementById('conv-base').value === 'hinata/hinata.txt');
  await page.evaluate(() => { window.longest = 0; });
  await page.click('#conv-run');
  const question = await dialogSays('OK');
  assert.equal(question, 'データファイルの解析が終わりました。\nOKボタンを押せばファイルを書き出します。');
  const zip = await downloaded('hinata-2.10.zip');
  const done = await dialogSays('OK');
  // How long the page's thread was held at most is written down, not judged: a busy machine can
  // stretch any task, and the goal of 100 ms is measured by web/bench/convert_bench.mjs.
  console.log(`longest task of the page during Convert: ${Math.round(await page.evaluate(() => window.longest))} ms`);
  assert.match(done, /^書き込みが終了しました。/);
  assert.match(done, /書き出し先: hinata-2\.10\.zip$/);
  assert.deepEqual(treeDiff(readHostTree(path.join(repo, 'examples/expected-2.10')), zipTree(zip)), []);
  const report = await reportText();
  assert.match(report, /^Open: hinata\/Hinata\/talk\.txt \.\.\.$/m);
  // Cancel at the question writes nothing.
  await page.click('#conv-run');
  await dialogSays('キャンセル');
  assert.deepEqual(fs.readdirSync(downloads), []);
});

test('Convert: a report of many pieces shows every line once, in order, as kormo-cli prints it', async () => {
  await tab('conv');
  // The sample with thousands of report entries of two lines each in its first data file, after
  // the one line that opens it: entries run on from one piece into the next, pieces fill more than
  // one group.
  const root = mkTemp('kormo-web-long-');
  const folder = path.join(root, 'long');
  fs.cpSync(path.join(repo, 'examples/hinata'), folder, { recursive: true });
  const lines = [];
  for (let i = 0; i < 9000; ++i) lines.push(i % 3 ? `\\s[${i}]{Topic}` : `{Like}${i}`);
  fs.writeFileSync(path.join(folder, 'Hinata/talk.txt'), `${lines.join('\r\n')}\r\n`);
  fs.renameSync(path.join(folder, 'hinata.txt'), path.join(folder, 'long.txt'));
  const cli = await runCli(['convert', '--dry-run', path.join(folder, 'long.txt')]);
  // The page lists no files a run would write: it asks where they go when it writes them.
  const expected = cli.stdout.replaceAll(`${root}/`, '').replace(/^Would write: .*\n/gm, '');
  assert.ok(expected.split('\n').length > 17000, 'the report fills several groups of pieces');

  await (await page.$('#conv-folder')).uploadFile(folder);
  await page.waitForFunction(() => document.getElementById('conv-base').value === 'long/long.txt');
  await page.click('#conv-run');
  await page.waitForSelector('#dialog[open]', { timeout: 0 });
  const shown = await reportText();
  const shape = await page.$eval('#conv-report', (e) => [e.scrollHeight > 10 * e.clientHeight,
    e.scrollTop + e.clientHeight >= e.scrollHeight - 1,
    document.documentElement.scrollWidth <= document.documentElement.clientWidth]);
  await dialogSays('キャンセル');
  assert.equal(shown, expected);
  // The area scrolls, has followed the report to its end, keeps within the page's width, and a
  // key in it selects the report alone.
  assert.deepEqual(shape, [true, true, true]);
  await page.focus('#conv-report');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  assert.equal(await page.evaluate(() => getSelection().toString().length > 0
    && document.getElementById('conv-report').contains(getSelection().anchorNode)
    && !getSelection().toString().includes('Kormo Utilities')), true);
  fs.rmSync(root, { recursive: true, force: true });
});

test('Dr.Pelmo: a broken character shows its findings, a finding its line, and exports', async () => {
  await tab('doctor');
  const folder = mkTemp('kormo-web-broken-');
  const broken = path.join(folder, 'broken');
  fs.cpSync(path.join(repo, 'examples/expected-2.10'), broken, { recursive: true });
  fs.appendFileSync(path.join(broken, 'Hinata/talk.kmd'), '{Hinata|hello\r\n');
  await (await page.$('#doctor-folder')).uploadFile(broken);
  await page.waitForFunction(() => document.getElementById('doctor-base').value === 'broken/hinata.kmc');
  await page.click('#doctor-run');
  await page.waitForFunction(() => document.querySelectorAll('#doctor-table tbody tr').length > 0);
  const rows = await page.$$eval('#doctor-table tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  const brace = rows.findIndex((r) => r[0] === 'broken/Hinata/talk.kmd' && r[3] === 'エラー');
  assert.ok(brace >= 0, JSON.stringify(rows));
  await page.click(`#doctor-table tbody tr:nth-child(${brace + 1})`);
  const detail = await page.$eval('#doctor-detail pre', (e) => e.textContent);
  assert.equal(detail, '{Hinata|hello');
  // The column of the finding is marked in its line.
  const marks = await page.$$eval('#doctor-detail pre mark', (ms) => ms.map((e) => e.textContent));
  assert.equal(marks.length, rows[brace][2] === '' ? 0 : 1);
  await page.click('#doctor-json');
  const lines = (await downloaded('pelmo.jsonl')).toString('utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.equal(lines.length, rows.length);
  assert.equal(lines[brace].path, 'broken/Hinata/talk.kmd');
  await page.click('#doctor-text');
  assert.equal((await downloaded('pelmo.txt')).toString('utf8').trim().split('\n').length, rows.length);
});

test('Encrypt, then decrypt with a wrong key (refused) and the right key', async () => {
  await tab('encrypt');
  const names = ['talk.txt', 'word.txt'];
  const originals = names.map((n) => fs.readFileSync(path.join(repo, 'examples/hinata/Hinata', n)));
  await (await page.$('#crypt-files')).uploadFile(...names.map((n) => path.join(repo, 'examples/hinata/Hinata', n)));
  // The empty key is refused before anything is made.
  await page.click('#crypt-run');
  assert.match(await dialogSays('OK'), /空のキーでは暗号化できません/);
  await page.type('#crypt-key', '秘密のかぎ');
  await page.click('#crypt-run');
  const encrypted = zipTree(await downloaded('kormo-encrypted.zip'));
  assert.equal(await dialogSays('OK'), '暗号化が終了しました');
  assert.deepEqual([...encrypted.keys()].sort(), names);
  for (const n of names) assert.match(encrypted.get(n).toString('latin1'), /^encrypted/);

  // The enciphered files in place of the plain ones.
  const dir = mkTemp('kormo-web-enc-');
  for (const [n, b] of encrypted) fs.writeFileSync(path.join(dir, n), b);
  for (let i = 0; i < names.length; ++i) {
    await page.select('#crypt-list', await page.$eval('#crypt-list', (s) => s.options[0].value));
    await page.click('#crypt-delete');
  }
  await (await page.$('#crypt-files')).uploadFile(...names.map((n) => path.join(dir, n)));
  await page.click('#crypt-decrypt');
  await page.$eval('#crypt-key', (e) => { e.value = ''; });
  await page.type('#crypt-key', '違うかぎ');
  await page.click('#crypt-run');
  assert.match(await dialogSays('OK'), /別のキーで暗号化されています/);
  await page.$eval('#crypt-key', (e) => { e.value = ''; });
  await page.type('#crypt-key', '秘密のかぎ');
  await page.click('#crypt-run');
  const decrypted = zipTree(await downloaded('kormo-decrypted.zip'));
  assert.match(await dialogSays('OK'), /が終了しました$/);
  names.forEach((n, i) => assert.ok(decrypted.get(n).equals(originals[i]), n));
});

test('Analyzer: paste, analyze, linize, copy, and the message for unclosed braces', async () => {
  await tab('analyze');
  await page.evaluate(() => navigator.clipboard.writeText('a{b|c}d'));
  await page.click('#an-paste');
  // The paste reads the clipboard asynchronously: wait for the text to arrive, then check it.
  await page.waitForFunction(() => document.getElementById('an-area').value !== '', { timeout: 5000 });
  assert.equal(await page.$eval('#an-area', (e) => e.value), 'a{b|c}d');
  await page.click('#an-analyze');
  await page.waitForFunction(() => document.getElementById('an-area').value.includes('\n'));
  assert.equal(await page.$eval('#an-area', (e) => e.value), 'a\n{\n  b\n  |\n  c\n}\nd');
  await page.click('#an-linize');
  await page.waitForFunction(() => !document.getElementById('an-area').value.includes('\n'));
  assert.equal(await page.$eval('#an-area', (e) => e.value), 'a{b|c}d');
  await page.click('#an-copy');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'a{b|c}d');
  await page.$eval('#an-area', (e) => { e.value = 'x{y'; });
  await page.click('#an-analyze');
  assert.equal(await dialogSays('OK'), '"{ }" がちゃんと閉じていません');
  assert.equal(await page.$eval('#an-area', (e) => e.value), 'x{y');
});

test('a module that does not load is said so, with the browsers the page needs', async () => {
  for (const missing of ['kormo_web.wasm', 'worker.js']) {
    const other = await browser.newPage();
    try {
      await other.setRequestInterception(true);
      other.on('request', (r) => (r.url().endsWith(`/${missing}`) ? r.respond({ status: 404 }) : r.continue()));
      await other.goto(`${origin}/`);
      await other.waitForSelector('#dialog[open]', { timeout: 10000 });
      const text = await other.$eval('#dialog-text', (e) => e.textContent);
      assert.match(text, /^Kormo Utilities を読み込めませんでした .*\nChrome・Edge 95、Firefox 100、Safari 16\.4 以降/s, missing);
    } finally {
      await other.close();
    }
  }
  await page.bringToFront();
});

test('every page passes the accessibility check', async () => {
  const found = {};
  for (const name of ['conv', 'doctor', 'encrypt', 'analyze']) {
    await tab(name);
    const serious = await axeCheck();
    if (serious.length) found[name] = serious;
  }
  assert.deepEqual(found, {});
});

test('nothing left the origin, the page kept its policy and stored nothing', async () => {
  assert.deepEqual(offOrigin, []);
  assert.deepEqual(violations, []);
  assert.deepEqual(await page.evaluate(() => window.cspViolations ?? []), []);
  const files = new Set(fs.readdirSync(site).concat(fs.readdirSync(path.join(site, 'vendor')).map((f) => `vendor/${f}`)));
  for (const url of served) {
    const p = new URL(url, origin).pathname.replace(/^\//, '') || 'index.html';
    assert.ok(files.has(p), `asked for ${url}`);
  }
  const stored = await page.evaluate(async () => ({
    local: localStorage.length, session: sessionStorage.length, cookie: document.cookie,
    databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
  }));
  assert.deepEqual(stored, { local: 0, session: 0, cookie: '', databases: 0 });
});
