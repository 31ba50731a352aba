// The page's worker: the WebAssembly commands run here, away from the page, so that the page
// keeps answering. The author's files live in the module's memory file system for one task and
// are gone with the worker; results go back to the page as a .zip (a Blob) and as the files
// themselves (bytes handed over, not copied).
/* global KormoModule, fflate */
importScripts('kormo_web.js', 'vendor/fflate.js');

const ready = KormoModule();

function removeTree(FS, root) {
  if (!FS.analyzePath(root).exists) return;
  for (const name of FS.readdir(root)) {
    if (name === '.' || name === '..') continue;
    const p = `${root}/${name}`;
    if (FS.isDir(FS.lstat(p).mode)) removeTree(FS, p);
    else FS.unlink(p);
  }
  FS.rmdir(root);
}

// Puts the author's files [{path: "a/b.txt", file}] below `root`, afresh, read here rather than
// on the page.
function putFiles(FS, root, files) {
  const reader = new FileReaderSync();
  FS.chdir('/');
  removeTree(FS, root);
  FS.mkdir(root);
  for (const { path, file } of files) {
    const parts = path.split('/').filter(Boolean);
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      dir += `/${part}`;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    FS.writeFile(`${root}/${parts.join('/')}`, new Uint8Array(reader.readAsArrayBuffer(file)));
  }
}

function readFiles(FS, root, keep = () => true) {
  const files = [];
  const walk = (dir, rel) => {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const p = `${dir}/${name}`;
      const r = rel ? `${rel}/${name}` : name;
      if (FS.isDir(FS.stat(p).mode)) walk(p, r);
      else if (keep(r)) files.push({ path: r, bytes: FS.readFile(p) });
    }
  };
  if (FS.analyzePath(root).exists) walk(root, '');
  return files;
}

// The files as one .zip, handed to the page as a Blob: the page then never copies its bytes.
function zip(files) {
  const tree = {};
  for (const { path, bytes } of files) tree[path] = [bytes, { level: 6 }];
  return new Blob([fflate.zipSync(tree)], { type: 'application/zip' });
}

// The author's folder is /k, the results /out. Paths are shown as the author knows them: from
// the chosen folder on.
const shown = (text) => text.replace(/(^|\s)\/k\//gm, '$1');

// The report's entries from the `skip`th on, as the page shows them: each line of an entry
// followed by LF (a lone CR ends a line too), in pieces of `pieceLines` lines (the last may have
// fewer), each the UTF-8 bytes of its lines and their count. The page takes a few pieces at a
// time, so that no report, however long, holds it.
function reportPieces(bytes, ends, skip, pieceLines = 500) {
  const decoder = new TextDecoder();
  const encoder = new TextEncoder();
  const pieces = [];
  let text = [];
  let lines = 0;
  const cut = () => {
    if (lines === 0) return;
    pieces.push({ bytes: encoder.encode(shown(text.join(''))), lines });
    text = [];
    lines = 0;
  };
  let start = skip > 0 ? ends[skip - 1] : 0;
  for (let i = skip; i < ends.length; ++i) {
    const entry = `${decoder.decode(bytes.subarray(start, ends[i])).replace(/\r\n?/g, '\n')}\n`;
    start = ends[i];
    // An entry of several lines may run on into the next piece.
    for (let from = 0; from < entry.length;) {
      let at = from;
      while (lines < pieceLines) {
        const end = entry.indexOf('\n', at);
        if (end < 0) break;
        at = end + 1;
        ++lines;
      }
      text.push(entry.slice(from, at));
      from = at;
      if (lines === pieceLines) cut();
    }
  }
  cut();
  return pieces;
}

// What a result hands over rather than copies: its bytes.
function transfers(result) {
  const list = [];
  for (const f of result.files ?? []) list.push(f.bytes.buffer);
  for (const p of result.report?.pieces ?? []) list.push(p.bytes.buffer);
  return list;
}

const tasks = {
  version(m) {
    return { version: m.version() };
  },
  // `shownEntries`: how many of the report's entries the page shows already.
  convert(m, { files, base, replaceGif, dryRun, shownEntries = 0 }, progress) {
    if (files) putFiles(m.FS, '/k', files);
    m.FS.chdir('/');
    removeTree(m.FS, '/out');
    m.FS.mkdir('/out');
    m.FS.chdir('/k');
    const r = m.convert(base, '/out', replaceGif, dryRun, progress);
    m.FS.chdir('/');
    const report = { entries: r.reportEnds.length,
      pieces: reportPieces(r.report, r.reportEnds, Math.min(shownEntries, r.reportEnds.length)) };
    const result = { outcome: r.outcome, report, message: r.message, error: shown(r.error),
      wouldWrite: r.wouldWrite.map((p) => p.replace(/^\/out\//, '')) };
    if (r.outcome === 'written') {
      result.files = readFiles(m.FS, '/out');
      result.zip = zip(result.files);
    }
    removeTree(m.FS, '/out');
    return result;
  },
  diagnose(m, { files, base }, progress) {
    if (files) putFiles(m.FS, '/k', files);
    m.FS.chdir('/k');
    const r = m.diagnose(base, progress);
    m.FS.chdir('/');
    return { findings: r.findings, summary: r.summary, error: shown(r.error) };
  },
  crypt(m, { files, decrypt, key }, progress) {
    putFiles(m.FS, '/e', files);
    m.FS.chdir('/e');
    const names = files.map((f) => f.path);
    const r = m.crypt(names, decrypt, key, progress);
    m.FS.chdir('/');
    const result = { done: r.done, statuses: r.statuses, message: r.message, error: r.error,
      problems: r.problems };
    if (r.done) {
      // The results alone: the originals are still where the author has them.
      result.files = readFiles(m.FS, '/e', (p) => names.includes(p));
      result.zip = zip(result.files);
    }
    removeTree(m.FS, '/e');
    return result;
  },
  analyze(m, { text }) {
    return m.analyze(text);
  },
  linize(m, { text }) {
    return m.linize(text);
  },
};

onmessage = async (e) => {
  const { id, task, args } = e.data;
  let last = 0;
  const progress = (done, total) => {
    const now = performance.now();
    if (done === total || now - last > 50) {
      last = now;
      postMessage({ id, progress: [done, total] });
    }
  };
  try {
    const m = await ready;
    const result = tasks[task](m, args, progress);
    postMessage({ id, result }, transfers(result));
  } catch (error) {
    postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
