// What the Node tests share: the WebAssembly module as the page loads it, file trees on the host
// and in the module's memory file system, and kormo-cli run from the same source tree.
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The builds under test: the web preset's module and the default preset's kormo-cli.
export const webBuild = process.env.KORMO_WEB_BUILD ?? path.join(repo, 'build/web/src/web');
export const cli = process.env.KORMO_CLI ?? path.join(repo, 'build/default/src/cli/kormo-cli');

export async function loadModule() {
  const KormoModule = createRequire(import.meta.url)(path.join(webBuild, 'kormo_web.js'));
  // Under Node the loader takes the bytes; a browser fetches them beside the script.
  return KormoModule({ wasmBinary: fs.readFileSync(path.join(webBuild, 'kormo_web.wasm')) });
}

// Every file below `root` on the host: relative path -> bytes. A name that is not UTF-8 is read
// as a browser's file system holds it, its stray bytes made U+FFFD.
export function readHostTree(root) {
  const files = new Map();
  const walk = (dir, rel) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true, encoding: 'buffer' })) {
      const p = Buffer.concat([dir, Buffer.from('/'), e.name]);
      const name = e.name.toString('utf8');
      const r = rel ? `${rel}/${name}` : name;
      if (e.isDirectory()) walk(p, r);
      else files.set(r, fs.readFileSync(p));
    }
  };
  if (fs.existsSync(root)) walk(Buffer.from(root), '');
  return files;
}

export function writeHostTree(root, files) {
  for (const [rel, bytes] of files) {
    const p = path.join(root, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, bytes);
  }
}

export function readMemTree(FS, root) {
  const files = new Map();
  const walk = (dir, rel) => {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const p = `${dir}/${name}`;
      const r = rel ? `${rel}/${name}` : name;
      if (FS.isDir(FS.stat(p).mode)) walk(p, r);
      else files.set(r, Buffer.from(FS.readFile(p)));
    }
  };
  if (FS.analyzePath(root).exists) walk(root, '');
  return files;
}

export function writeMemTree(FS, root, files) {
  for (const [rel, bytes] of files) {
    const parts = `${root}/${rel}`.split('/').filter(Boolean);
    let dir = '';
    for (const part of parts.slice(0, -1)) {
      dir += `/${part}`;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    FS.writeFile(`/${parts.join('/')}`, bytes);
  }
}

export function removeMemTree(FS, root) {
  if (!FS.analyzePath(root).exists) return;
  for (const name of FS.readdir(root)) {
    if (name === '.' || name === '..') continue;
    const p = `${root}/${name}`;
    if (FS.isDir(FS.lstat(p).mode)) removeMemTree(FS, p);
    else FS.unlink(p);
  }
  FS.rmdir(root);
}

// A scratch folder, on a memory file system where there is one: kormo-cli syncs every file it
// saves, which a disk makes slow and a memory file system does not. removeScratch() removes every
// one made so far (a test file calls it once its tests are done, whatever their outcome).
const scratch = [];
export function removeScratch() {
  for (const dir of scratch.splice(0)) fs.rmSync(dir, { recursive: true, force: true });
}
export function mkTemp(prefix) {
  const base = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
  const dir = fs.mkdtempSync(path.join(base, prefix));
  scratch.push(dir);
  return dir;
}

// kormo-cli speaks the page's language, Japanese, under a ja locale made here (the machine may
// have none installed); the system's reasons stay English (LANGUAGE), as the web build's are.
let japaneseLocale;
function japaneseEnv() {
  if (!japaneseLocale) {
    const dir = mkTemp('kormo-web-locale-');
    try {
      execFileSync('localedef', ['-i', 'ja_JP', '-f', 'UTF-8', path.join(dir, 'ja_JP.UTF-8')],
        { stdio: 'ignore' });
    } catch {
      // localedef also ends with 1 for a warning; the locale's files tell whether it was made.
    }
    if (!fs.existsSync(path.join(dir, 'ja_JP.UTF-8', 'LC_CTYPE'))) {
      throw new Error('localedef cannot make ja_JP.UTF-8 (install the locales package)');
    }
    japaneseLocale = dir;
  }
  return { LOCPATH: japaneseLocale, LANG: 'ja_JP.UTF-8', LC_ALL: 'ja_JP.UTF-8', LANGUAGE: 'en' };
}

// Runs kormo-cli in Japanese; resolves {code, stdout, stderr} (stdout and stderr as UTF-8 text).
export function runCli(args, { cwd, env = {}, input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(
      cli,
      args,
      { cwd, env: { ...process.env, ...japaneseEnv(), ...env },
        encoding: 'buffer', maxBuffer: 1 << 28 },
      (error, stdout, stderr) => {
        resolve({
          code: error ? (typeof error.code === 'number' ? error.code : -1) : 0,
          stdout: stdout.toString('utf8'),
          stderr: stderr.toString('utf8'),
          stdoutBytes: stdout,
        });
      });
    // A command that reads no input may be gone before its input is written.
    child.stdin.on('error', () => {});
    child.stdin.end(input ?? '');
  });
}

// Runs `jobs` (functions returning promises) two at a time, as the machine has two cores.
export async function pool(jobs, width = 2) {
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await jobs[i]();
    }
  };
  await Promise.all(Array.from({ length: width }, worker));
  return results;
}

// The entries of a Convert's report: the module gives their UTF-8 bytes in one piece and where
// each ends.
export function reportEntries(r) {
  const decoder = new TextDecoder();
  const entries = [];
  let start = 0;
  for (const end of r.reportEnds) {
    entries.push(decoder.decode(r.report.subarray(start, end)));
    start = end;
  }
  return entries;
}

// As the terminal prints a report entry or a message: each line of it followed by LF.
export function terminalLines(text) {
  return text.split(/\r\n|\r|\n/).map((l) => `${l}\n`).join('');
}

// The files that differ between two trees, named.
export function treeDiff(a, b) {
  const names = new Set([...a.keys(), ...b.keys()]);
  const diff = [];
  for (const n of [...names].sort()) {
    if (!a.has(n)) diff.push(`only in the second: ${n}`);
    else if (!b.has(n)) diff.push(`only in the first: ${n}`);
    else if (!a.get(n).equals(b.get(n))) diff.push(`bytes differ: ${n}`);
  }
  return diff;
}
