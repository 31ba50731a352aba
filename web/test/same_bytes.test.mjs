// The WebAssembly build against kormo-cli built from the same tree: the sample character, the
// fuzz corpora and the broken characters go through both, and every file written, every report
// line, finding and message must be the same bytes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  loadModule, mkTemp, pool, readHostTree, readMemTree, removeMemTree, removeScratch, repo,
  reportEntries, runCli, terminalLines, treeDiff, writeHostTree, writeMemTree,
} from './support.mjs';

let m;
before(async () => {
  m = await loadModule();
});
after(removeScratch);

const MEM = '/w';

// The web build's C library words a few system reasons otherwise than the host's.
const REASONS = [['Filename too long', 'File name too long']];
function hostReasons(text) {
  return REASONS.reduce((t, [web, host]) => t.replaceAll(web, host), text);
}

// A character: its files (relative path -> bytes) and its base file's relative path.
function characterFrom(folder, base) {
  return { files: readHostTree(folder), base };
}

function describe(differences, limit = 5) {
  return differences.length === 0 ? [] : [`${differences.length} differences`, ...differences.slice(0, limit)];
}

// The same text, up to the first differing line.
function firstDifference(label, a, b) {
  if (a === b) return null;
  const al = a.split('\n');
  const bl = b.split('\n');
  let i = 0;
  while (i < al.length && al[i] === bl[i]) ++i;
  return `${label}: line ${i + 1}: kormo-cli ${JSON.stringify(al[i])} / web ${JSON.stringify(bl[i])}`;
}

// Converts and diagnoses every character in both builds; returns the differences found.
async function compareCharacters(characters, { replaceGif = true } = {}) {
  const host = mkTemp('kormo-web-same-');
  removeMemTree(m.FS, MEM);
  m.FS.mkdir(MEM);
  characters.forEach((c, i) => {
    const files = new Map([...c.files].map(([rel, bytes]) => [`${i}/src/${rel}`, bytes]));
    writeHostTree(host, files);
    writeMemTree(m.FS, MEM, files);
    fs.mkdirSync(path.join(host, `${i}/out`), { recursive: true });
    if (!m.FS.analyzePath(`${MEM}/${i}`).exists) m.FS.mkdir(`${MEM}/${i}`);
    m.FS.mkdir(`${MEM}/${i}/out`);
  });
  const differences = [];
  const gif = replaceGif ? [] : ['--keep-gif'];

  const cliRuns = await pool(characters.map((c, i) => () => runCli(
    ['convert', '--yes', ...gif, '--out-dir', path.join(host, `${i}/out`), path.join(host, `${i}/src/${c.base}`)],
    { cwd: host })));
  const written = [];
  characters.forEach((c, i) => {
    const r = m.convert(`${MEM}/${i}/src/${c.base}`, `${MEM}/${i}/out`, replaceGif, false, null);
    const cliRun = cliRuns[i];
    const stdout = cliRun.stdout.replaceAll(host, MEM);
    const stderr = cliRun.stderr.replaceAll(host, MEM);
    let web = reportEntries(r).map(terminalLines).join('');
    if (r.outcome === 'written') web += terminalLines(r.message);
    const code = r.outcome === 'written' ? 0 : 2;
    const d = firstDifference(`convert ${i} stdout`, stdout, web);
    if (d) differences.push(d);
    if (cliRun.code !== code) differences.push(`convert ${i}: exit ${cliRun.code}, web ${r.outcome}`);
    if (r.outcome === 'error' && stderr !== `kormo-cli: ${hostReasons(r.error)}\n`) {
      differences.push(`convert ${i}: error ${JSON.stringify(stderr)} / web ${JSON.stringify(r.error)}`);
    }
    if (r.outcome === 'written') written.push(`${i}/out/${c.base.replace(/\.[^./]*$/, '')}.kmc`);
  });

  // Dr.Pelmo on every base file and on every converted one, as one `kormo-cli check` run.
  const bases = [...characters.map((c, i) => `${i}/src/${c.base}`), ...written];
  const check = await runCli(['check', '--diagnostics', 'json', ...bases], { cwd: host });
  m.FS.chdir(MEM);
  let out = '';
  let err = '';
  let unreadable = false;
  let errors = false;
  for (const base of bases) {
    const d = m.diagnose(base, null);
    if (d.error) {
      err += `kormo-cli: ${hostReasons(d.error)}\n`;
      unreadable = true;
      continue;
    }
    out += d.findings.map((f) => `${f.json}\n`).join('');
    err += `${base}: ${d.summary}\n`;
    errors ||= d.findings.some((f) => f.severity === 'error');
  }
  m.FS.chdir('/');
  for (const dd of [firstDifference('check stdout', check.stdout.replaceAll(host, MEM), hostReasons(out)),
    firstDifference('check stderr', check.stderr.replaceAll(host, MEM), err)]) {
    if (dd) differences.push(dd);
  }
  const checkCode = unreadable ? 2 : errors ? 4 : 0;
  if (check.code !== checkCode) differences.push(`check: exit ${check.code}, web ${checkCode}`);

  // Every file on both sides: the sources untouched alike, the outputs the same bytes.
  differences.push(...treeDiff(readHostTree(host), readMemTree(m.FS, MEM)));
  fs.rmSync(host, { recursive: true, force: true });
  return differences;
}

function corpus(name) {
  const dir = path.join(repo, 'tests/fuzz/corpus', name);
  return fs.readdirSync(dir).sort().map((f) => fs.readFileSync(path.join(dir, f)));
}

// A 2.00 base file naming seven data files in the folder "c".
const BASE_200 = Buffer.from(
  ['kormo', 'テスト', 'c', 'd0.txt', 'd1.txt', 'd2.txt', 'd3.txt', 'd4.txt', 'd5.txt', 'd6.txt',
    'face.gif', ''].join('\r\n'), 'latin1');

test('the sample character: same files, report and findings, and the expected 2.10 files', async () => {
  const sample = characterFrom(path.join(repo, 'examples/hinata'), 'hinata.txt');
  assert.deepEqual(describe(await compareCharacters([sample])), []);
  assert.deepEqual(describe(await compareCharacters([sample], { replaceGif: false })), []);
  // And the web build's own output is the committed expectation.
  removeMemTree(m.FS, MEM);
  writeMemTree(m.FS, MEM, new Map([...sample.files].map(([r, b]) => [`src/${r}`, b])));
  m.FS.mkdir(`${MEM}/out`);
  assert.equal(m.convert(`${MEM}/src/hinata.txt`, `${MEM}/out`, true, false, null).outcome, 'written');
  assert.deepEqual(treeDiff(readHostTree(path.join(repo, 'examples/expected-2.10')),
    readMemTree(m.FS, `${MEM}/out`)), []);
});

test('the broken characters', async () => {
  // Each committed broken character: its folder, and the base file at the top of it.
  const root = path.join(repo, 'tests/doctor/broken');
  const characters = fs.readdirSync(root).sort().map((name) => {
    const dir = path.join(root, name);
    const base = fs.readdirSync(dir).find((f) => /\.(kmc|txt)$/i.test(f) && f !== 'expected.txt'
      && fs.statSync(path.join(dir, f)).isFile());
    return characterFrom(dir, base);
  });
  assert.ok(characters.length >= 9);
  assert.deepEqual(describe(await compareCharacters(characters)), []);
});

test('the base-file corpus, laid out as its fuzzer lays it out', async () => {
  const characters = corpus('base_file_fuzz').map((input) => {
    const nul = input.indexOf(0);
    const data = nul < 0 ? Buffer.alloc(0) : input.subarray(nul + 1);
    const files = new Map([['base.txt', input]]);
    for (let i = 0; i < 7; ++i) files.set(`c/d${i}`, data);
    return { files, base: 'base.txt' };
  });
  assert.deepEqual(describe(await compareCharacters(characters)), []);
});

test('the line and codec corpora as data files', async () => {
  const inputs = [...corpus('migrate_line_fuzz'), ...corpus('lines_fuzz'), ...corpus('comma_text_fuzz'),
    ...corpus('cp932_fuzz')];
  const characters = [];
  for (let k = 0; k < inputs.length; k += 7) {
    const files = new Map([['base.txt', BASE_200]]);
    for (let i = 0; i < 7; ++i) files.set(`c/d${i}.txt`, inputs[(k + i) % inputs.length]);
    characters.push({ files, base: 'base.txt' });
  }
  assert.deepEqual(describe(await compareCharacters(characters)), []);
});

test('Analyze and Linize over the script corpus', async () => {
  const inputs = corpus('format_script_fuzz');
  const host = mkTemp('kormo-web-area-');
  inputs.forEach((b, i) => fs.writeFileSync(path.join(host, `${i}`), b));
  const differences = [];
  for (const [command, run] of [['format', (b) => m.analyzeBytes(b)], ['linize', (b) => m.linizeBytes(b)]]) {
    const cliRuns = await pool(inputs.map((_, i) => () => runCli([command, `${i}`], { cwd: host })));
    inputs.forEach((b, i) => {
      const r = run(b);
      const c = cliRuns[i];
      if (r.error) {
        if (c.code !== 2 || !c.stderr.includes(`kormo-cli: ${r.error}\n`)) {
          differences.push(`${command} ${i}: ${JSON.stringify(c.stderr)} / web ${JSON.stringify(r.error)}`);
        }
      } else if (c.code !== 0 || !c.stdoutBytes.equals(Buffer.from(r.bytes))) {
        differences.push(`${command} ${i}: exit ${c.code}, ${c.stdoutBytes.length} / ${r.bytes.length} bytes`);
      }
    });
  }
  fs.rmSync(host, { recursive: true, force: true });
  assert.deepEqual(describe(differences), []);
});

test('Encrypt, then Decrypt with a wrong key and the right one, over the cipher corpus', async () => {
  const inputs = corpus('crypt_list_fuzz');
  const host = mkTemp('kormo-web-crypt-');
  removeMemTree(m.FS, MEM);
  const files = new Map(inputs.map((b, i) => [`${i}.txt`, b]));
  writeHostTree(host, files);
  writeMemTree(m.FS, MEM, files);
  m.FS.chdir(MEM);
  // The files a batch takes go as one batch; each file it refuses (a NUL byte, say) on its own,
  // so that the rest are still enciphered.
  const names = inputs.map((_, i) => `${i}.txt`);
  const refused = names.filter((n) => inputs[Number.parseInt(n, 10)].includes(0));
  const batches = [names.filter((n) => !refused.includes(n)), ...refused.map((n) => [n])];
  const differences = [];
  for (const [command, key] of [['encrypt', 'かぎ7'], ['decrypt', 'かぎ8'], ['decrypt', 'かぎ7']]) {
    const cliRuns = await pool(batches.map((items) => () => runCli(
      [command, ...items], { cwd: host, env: { KORMO_KEY: key } })));
    batches.forEach((items, i) => {
      const r = m.crypt(items, command === 'decrypt', key, null);
      const c = cliRuns[i];
      const web = r.statuses.map(terminalLines).join('');
      const d = firstDifference(`${command} ${items[0]}`, c.stdout, web);
      if (d) differences.push(d);
      if (c.code !== (r.done ? 0 : 2)) differences.push(`${command} ${items[0]}: exit ${c.code}, web ${r.done}`);
      if (!r.done && c.stderr !== `kormo-cli: ${r.error}\n`) {
        differences.push(`${command} ${items[0]}: ${JSON.stringify(c.stderr)} / web ${JSON.stringify(r.error)}`);
      }
    });
  }
  m.FS.chdir('/');
  differences.push(...treeDiff(readHostTree(host), readMemTree(m.FS, MEM)));
  fs.rmSync(host, { recursive: true, force: true });
  assert.deepEqual(describe(differences), []);
});
