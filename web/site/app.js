// The page: four tabs over the commands that run in the worker. Nothing leaves the computer and
// nothing is kept: the author's files are read when chosen and live only in this tab.

const $ = (id) => document.getElementById(id);

// ---- The worker, its progress and the stop button ----

let worker = null;
let pending = null; // {id, resolve, reject}
let nextId = 1;

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (e) => {
    const { id, progress, result, error } = e.data;
    if (!pending || id !== pending.id) return;
    if (progress) {
      const [done, total] = progress;
      $('progress').value = total ? Math.round((done * 100) / total) : 0;
      return;
    }
    const p = pending;
    pending = null;
    busy(false);
    if (error !== undefined) p.reject(new Error(error));
    else p.resolve(result);
  };
  // The worker could not start (its script or the module did not load): the task ends with that.
  worker.onerror = (e) => {
    e.preventDefault();
    if (!pending) return;
    const p = pending;
    pending = null;
    busy(false);
    p.reject(new Error(e.message || 'worker.js'));
  };
}

class StoppedError extends Error {}

// Runs `task` in the worker; the stop button ends it (with the worker, which loses nothing:
// nothing the author has is written until a task has finished).
function run(task, args, transfer = []) {
  if (pending) return Promise.reject(new Error('busy'));
  busy(true);
  return new Promise((resolve, reject) => {
    pending = { id: nextId++, resolve, reject };
    worker.postMessage({ id: pending.id, task, args }, transfer);
  });
}

$('stop').addEventListener('click', () => {
  if (!pending) return;
  worker.terminate();
  lastFolder = null; // the new worker holds no files
  const p = pending;
  pending = null;
  busy(false);
  startWorker();
  p.reject(new StoppedError());
});

function busy(on) {
  document.body.classList.toggle('busy', on);
  $('stop').disabled = !on;
  for (const b of document.querySelectorAll('[data-work]')) b.disabled = on || b.dataset.ready !== 'yes';
  if (on) $('progress').value = 0;
  else $('progress').value = 0;
}

function setStatus(text) {
  $('status').textContent = text;
}

// ---- Message boxes: the page's own dialog, which never blocks the page ----

let dialogsShown = 0;

function dialog(text, buttons, { title = 'Kormo Utilities', extra = null } = {}) {
  const d = $('dialog');
  d.dataset.shown = String(++dialogsShown);
  $('dialog-title').textContent = title;
  $('dialog-text').textContent = text;
  const extraBox = $('dialog-extra');
  extraBox.replaceChildren(...(extra ? [extra] : []));
  const row = $('dialog-buttons');
  row.replaceChildren();
  return new Promise((resolve) => {
    const finish = (value) => {
      d.close();
      resolve(value);
    };
    for (const [label, value] of buttons) {
      const b = document.createElement('button');
      b.textContent = label;
      b.addEventListener('click', () => finish(value));
      row.append(b);
    }
    d.oncancel = (e) => {
      e.preventDefault();
      finish(buttons[buttons.length - 1][1]);
    };
    d.showModal();
    row.firstChild.focus();
  });
}

const message = (text) => dialog(text, [['OK', true]]);
const confirmBox = (text, extra) =>
  dialog(text, [['OK', true], ['キャンセル', false]], { title: '情報', extra });
const errorBox = (text) => dialog(text, [['OK', true]], { title: 'Kormo Utilities (エラー)' });

// An error that ends a task: the stop button's, or a message as the window shows it.
async function showFailure(error) {
  // The worker may hold only some of the files it was reading: the next task sends them again.
  lastFolder = null;
  if (error instanceof StoppedError) {
    setStatus('中止しました (何も書き出していません)');
    return;
  }
  let text = error.message || String(error);
  if (text && text[text.length - 1] > '.') text += '.';
  await errorBox(text);
}

// ---- Tabs ----

const tabs = [...document.querySelectorAll('[role=tab]')];
function showTab(tab) {
  for (const t of tabs) {
    const selected = t === tab;
    t.setAttribute('aria-selected', String(selected));
    t.tabIndex = selected ? 0 : -1;
    $(t.getAttribute('aria-controls')).hidden = !selected;
  }
  setStatus($(tab.getAttribute('aria-controls')).dataset.status);
}
tabs.forEach((t, i) => {
  t.addEventListener('click', () => showTab(t));
  t.addEventListener('keydown', (e) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
    if (!step) return;
    const next = tabs[(i + step + tabs.length) % tabs.length];
    next.focus();
    showTab(next);
  });
});

// ---- Reading what the author chose ----

// The files of a chosen folder: [{path: "folder/sub/name", file}].
function filesOfInput(input) {
  return [...input.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
}

function readEntry(entry, prefix) {
  if (entry.isFile) {
    return new Promise((resolve, reject) => entry.file((file) => resolve([{ path: prefix + entry.name, file }]), reject));
  }
  const reader = entry.createReader();
  return new Promise((resolve, reject) => {
    const all = [];
    const more = () => reader.readEntries(async (entries) => {
      if (entries.length === 0) {
        const nested = await Promise.all(all.map((e) => readEntry(e, `${prefix}${entry.name}/`)));
        resolve(nested.flat());
        return;
      }
      all.push(...entries);
      more();
    }, reject);
    more();
  });
}

async function filesOfDrop(e) {
  const entries = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  if (entries.length) return (await Promise.all(entries.map((en) => readEntry(en, '')))).flat();
  return [...e.dataTransfer.files].map((file) => ({ path: file.name, file }));
}

// The files for the worker: it reads them itself, so that the page never holds their bytes.
function forWorker(files) {
  return files.map(({ path, file }) => ({ path, file }));
}

function dropZone(zone, take) {
  zone.addEventListener('dragover', (e) => {
    e.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', async (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    take(await filesOfDrop(e));
  });
}

// Offers `data` (a Blob, or bytes of the `type` given) for download as `name`.
function download(data, name, type) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
  // Starting a download takes the browser a while for a large file: in a task of its own.
  setTimeout(() => {
    const a = $('download');
    a.href = url;
    a.download = name;
    a.click();
  }, 0);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---- A character's folder, shared by Convert and Dr.Pelmo ----

class FolderChoice {
  constructor(prefix, fits) {
    this.prefix = prefix;
    this.fits = fits;
    this.files = [];
    this.sent = false; // the worker holds these files already
    $(`${prefix}-folder`).addEventListener('change', (e) => this.take(filesOfInput(e.target)));
    dropZone($(`${prefix}-drop`), (files) => this.take(files));
    $(`${prefix}-base`).addEventListener('change', () => this.update());
  }

  take(files) {
    this.files = files;
    this.sent = false;
    const folder = files.length ? files[0].path.split('/')[0] : '';
    $(`${this.prefix}-chosen`).textContent = folder ? `${folder} (${files.length} ファイル)` : '';
    // Base files stand at the top of the chosen folder.
    const top = files.filter((f) => f.path.split('/').length <= 2).map((f) => f.path).sort();
    const fitting = top.filter(this.fits);
    const select = $(`${this.prefix}-base`);
    select.replaceChildren();
    const none = new Option('(選んでください)', '');
    select.append(none, ...top.map((p) => new Option(p, p)));
    select.value = fitting.length === 1 ? fitting[0] : '';
    select.disabled = top.length === 0;
    this.update();
  }

  update() {
    const run = $(`${this.prefix}-run`);
    run.dataset.ready = $(`${this.prefix}-base`).value ? 'yes' : 'no';
    run.disabled = run.dataset.ready !== 'yes' || !!pending;
  }

  get base() {
    return $(`${this.prefix}-base`).value;
  }

  // The files for the worker, unless it holds them from the last task on this page. Each task
  // sends them again when the other page has used the worker since.
  payload() {
    if (this.sent && lastFolder === this) return null;
    this.sent = true;
    lastFolder = this;
    return forWorker(this.files);
  }
}
let lastFolder = null;

const isBase200 = (p) => /\.txt$/i.test(p);
const isBase = (p) => /\.(txt|kmc)$/i.test(p);
const convChoice = new FolderChoice('conv', isBase200);
const doctorChoice = new FolderChoice('doctor', isBase);

// ---- Convert ----

// The report area. A report can run to hundreds of thousands of lines: the worker sends it in
// pieces of UTF-8 bytes, and the area takes a few pieces at a time between the page's other work,
// each as a block of its own that the browser lays out only when it comes into sight. All of the
// text stays in the page, for a screen reader, for finding and for copying.
class ReportArea {
  // As style.css and the worker have them: no line of the report wraps.
  static lineHeight = 20;
  static pieceLines = 500;
  static groupPieces = 32;

  constructor(element) {
    this.element = element;
    this.queue = [];
    this.decoder = new TextDecoder();
    this.timer = null;
    // Ctrl+A in the area selects the report rather than the whole page.
    element.addEventListener('keydown', (e) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
        e.preventDefault();
        getSelection().selectAllChildren(element);
      }
    });
  }

  clear() {
    this.queue = [];
    clearTimeout(this.timer);
    this.timer = null;
    this.element.replaceChildren();
    delete this.element.dataset.filling;
  }

  // Adds the pieces [{bytes, lines}] after what the area holds.
  append(pieces) {
    if (pieces.length === 0) return;
    const area = this.element;
    if (this.timer === null) {
      // The area follows the report to its end, unless the author has scrolled up to read.
      this.follow = area.scrollTop + area.clientHeight >= area.scrollHeight - ReportArea.lineHeight;
      this.timer = setTimeout(() => this.fill(), 0);
    }
    this.queue.push(...pieces);
    area.dataset.filling = 'yes';
  }

  // Takes pieces for about 10 ms, then lets the page answer before it takes more. The area
  // scrolls to the end once all are in: the pieces passed on the way are never laid out.
  fill() {
    this.timer = null;
    const area = this.element;
    const until = performance.now() + 10;
    do {
      const { bytes, lines } = this.queue.shift();
      // Pieces go in groups that are skipped as a whole when out of sight: a change to the whole
      // page (a dialog opening makes everything else inert) then restyles a few groups, not every
      // piece.
      let group = area.lastElementChild;
      if (!group || group.childElementCount >= ReportArea.groupPieces) {
        group = document.createElement('div');
        group.className = 'group';
        group.dataset.lines = '0';
        area.append(group);
      }
      const block = document.createElement('div');
      block.className = 'piece';
      // Every piece but a report's last has the height style.css gives before it is laid out.
      if (lines !== ReportArea.pieceLines) {
        block.style.containIntrinsicSize = `0 auto ${lines * ReportArea.lineHeight}px`;
      }
      block.textContent = this.decoder.decode(bytes);
      group.append(block);
      const groupLines = Number(group.dataset.lines) + lines;
      group.dataset.lines = String(groupLines);
      group.style.containIntrinsicSize = `0 ${groupLines * ReportArea.lineHeight}px`;
    } while (this.queue.length && performance.now() < until);
    if (this.queue.length) {
      this.timer = setTimeout(() => this.fill(), 0);
      return;
    }
    if (this.follow) area.scrollTop = area.scrollHeight;
    delete area.dataset.filling;
  }
}
const report = new ReportArea($('conv-report'));

// The results written into a folder the author picks, never over a file without asking.
async function writeToFolder(files) {
  const root = await window.showDirectoryPicker({ mode: 'readwrite' });
  const existing = [];
  for (const { path } of files) {
    const parts = path.split('/');
    let dir = root;
    try {
      for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
      await dir.getFileHandle(parts[parts.length - 1]);
      existing.push(path);
    } catch {
      // not there: a new file
    }
  }
  if (existing.length && !(await confirmBox(`次のファイルはすでにあります。置き換えますか?\n${existing.join('\n')}`))) {
    return null;
  }
  for (const { path, bytes } of files) {
    const parts = path.split('/');
    let dir = root;
    for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
    const handle = await dir.getFileHandle(parts[parts.length - 1], { create: true });
    const out = await handle.createWritable();
    await out.write(bytes);
    await out.close();
  }
  return root.name;
}

const canWriteFolders = typeof window.showDirectoryPicker === 'function';

async function convert() {
  const base = convChoice.base;
  const replaceGif = $('conv-gif').checked;
  report.clear();
  try {
    const files = convChoice.payload();
    const check = await run('convert', { files, base, replaceGif, dryRun: true });
    report.append(check.report.pieces);
    if (check.outcome === 'error') throw new Error(check.error);
    if (check.outcome !== 'checked') return;
    // Where the results go, chosen with the confirmation.
    let where = null;
    if (canWriteFolders) {
      where = document.createElement('fieldset');
      where.innerHTML = '<legend>書き出し先</legend>'
        + '<div><input type="radio" name="conv-dest" id="conv-dest-zip" value="zip" checked><label for="conv-dest-zip">ZIP ファイルとしてダウンロード</label></div>'
        + '<div><input type="radio" name="conv-dest" id="conv-dest-folder" value="folder"><label for="conv-dest-folder">フォルダを選んで書き出す</label></div>';
    }
    if (!(await confirmBox('データファイルの解析が終わりました。\nOKボタンを押せばファイルを書き出します。', where))) {
      setStatus('キャンセルしました (何も書き出していません)');
      return;
    }
    const toFolder = where && where.querySelector('#conv-dest-folder').checked;
    const r = await run('convert', { files: null, base, replaceGif, dryRun: false,
      shownEntries: check.report.entries });
    if (r.outcome === 'error') throw new Error(r.error);
    if (r.outcome !== 'written') {
      report.append(r.report.pieces);
      return;
    }
    const stem = base.split('/').pop().replace(/\.[^.]*$/, '');
    let dest;
    if (toFolder) {
      dest = await writeToFolder(r.files);
      if (dest === null) {
        setStatus('キャンセルしました (何も書き出していません)');
        return;
      }
    } else {
      dest = `${stem}-2.10.zip`;
      download(r.zip, dest, 'application/zip');
    }
    // The last line names where the files went: here the .zip or the folder.
    const lines = r.message.split('\r\n');
    lines[lines.length - 1] = lines[lines.length - 1].replace(/: .*$/, `: ${dest}`);
    setStatus('書き込みが終了しました');
    await message(lines.join('\n'));
  } catch (error) {
    await showFailure(error);
  }
}
$('conv-run').addEventListener('click', convert);

// ---- Dr.Pelmo ----

let diagnosis = null;

function cell(text) {
  const td = document.createElement('td');
  td.textContent = text;
  return td;
}

const severityText = { error: 'エラー', warning: '警告', note: 'メモ' };

function showFinding(f) {
  const box = $('doctor-detail');
  box.replaceChildren();
  const head = document.createElement('p');
  head.textContent = f.gnu;
  box.append(head);
  if (!f.text) return;
  const pre = document.createElement('pre');
  const chars = [...f.text];
  // The columns count characters from 1; the mark runs to the one before endColumn.
  const from = f.column ?? 0;
  const to = Math.max(f.endColumn ?? from + 1, from + 1);
  if (from >= 1 && from <= chars.length) {
    const mark = document.createElement('mark');
    mark.textContent = chars.slice(from - 1, to - 1).join('');
    pre.append(chars.slice(0, from - 1).join(''), mark, chars.slice(to - 1).join(''));
  } else {
    pre.textContent = f.text;
  }
  box.append(pre);
}

function showDiagnosis(d) {
  diagnosis = d;
  const body = $('doctor-table').tBodies[0];
  body.replaceChildren();
  d.findings.forEach((f) => {
    const tr = document.createElement('tr');
    tr.tabIndex = 0;
    tr.className = f.severity;
    tr.append(cell(f.path), cell(f.line ?? ''), cell(f.column ?? ''), cell(severityText[f.severity] ?? f.severity),
      cell(f.message), cell(f.code));
    const choose = () => {
      for (const r of body.rows) r.removeAttribute('aria-selected');
      tr.setAttribute('aria-selected', 'true');
      showFinding(f);
    };
    tr.addEventListener('click', choose);
    tr.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        choose();
      }
    });
    body.append(tr);
  });
  $('doctor-summary').textContent = d.summary;
  $('doctor-detail').replaceChildren();
  for (const id of ['doctor-text', 'doctor-json']) {
    $(id).dataset.ready = 'yes';
    $(id).disabled = false;
  }
}

async function diagnose() {
  try {
    const files = doctorChoice.payload();
    const d = await run('diagnose', { files, base: doctorChoice.base });
    if (d.error) throw new Error(d.error);
    showDiagnosis(d);
    setStatus(d.summary);
  } catch (error) {
    await showFailure(error);
  }
}
$('doctor-run').addEventListener('click', diagnose);
$('doctor-text').addEventListener('click', () => {
  if (!diagnosis) return;
  download(new TextEncoder().encode(diagnosis.findings.map((f) => `${f.gnu}\n`).join('')), 'pelmo.txt', 'text/plain');
});
$('doctor-json').addEventListener('click', () => {
  if (!diagnosis) return;
  download(new TextEncoder().encode(diagnosis.findings.map((f) => `${f.json}\n`).join('')), 'pelmo.jsonl', 'application/json');
});

// ---- Encrypt ----

const cryptFiles = []; // [{path: name, file}]

function showCryptList() {
  const list = $('crypt-list');
  list.replaceChildren(...cryptFiles.map((f, i) => new Option(f.path, String(i))));
}

function addCryptFiles(files) {
  const refused = [];
  for (const f of files) {
    const name = f.path.split('/').pop();
    // The results go into one .zip: two files of one name would overwrite each other there.
    if (cryptFiles.some((c) => c.path === name)) refused.push(name);
    else cryptFiles.push({ path: name, file: f.file });
  }
  showCryptList();
  if (refused.length) message(`同じ名前のファイルがすでにリストにあるため、追加しませんでした:\n${refused.join('\n')}`);
}

$('crypt-files').addEventListener('change', (e) => {
  addCryptFiles(filesOfInput(e.target));
  e.target.value = '';
});
dropZone($('crypt-drop'), addCryptFiles);
$('crypt-delete').addEventListener('click', () => {
  const i = $('crypt-list').selectedIndex;
  if (i < 0) return;
  cryptFiles.splice(i, 1);
  showCryptList();
});
$('crypt-show').addEventListener('click', () => {
  const key = $('crypt-key');
  const show = key.type === 'password';
  key.type = show ? 'text' : 'password';
  $('crypt-show').setAttribute('aria-pressed', String(show));
  $('crypt-show').textContent = show ? '隠す' : '表示';
});

async function cryptRun() {
  if (cryptFiles.length === 0) {
    setStatus('項目がありません');
    return;
  }
  const decrypt = $('crypt-decrypt').checked;
  try {
    const files = forWorker(cryptFiles);
    const r = await run('crypt', { files, decrypt, key: $('crypt-key').value });
    if (r.statuses.length) setStatus(r.statuses[r.statuses.length - 1].split('\r\n')[0]);
    if (!r.done) throw new Error(r.error);
    download(r.zip, decrypt ? 'kormo-decrypted.zip' : 'kormo-encrypted.zip', 'application/zip');
    // The originals are untouched here, so no backup was made beside them.
    await message(r.message.split('\r\n')[0]);
  } catch (error) {
    await showFailure(error);
  }
}
$('crypt-run').addEventListener('click', cryptRun);

// ---- Analyzer ----

const area = $('an-area');

async function analyzer(task) {
  try {
    const r = await run(task, { text: area.value });
    if (r.error) await message(r.error);
    else area.value = r.text.replace(/\r\n/g, '\n');
  } catch (error) {
    await showFailure(error);
  }
}
$('an-analyze').addEventListener('click', () => analyzer('analyze'));
$('an-linize').addEventListener('click', () => analyzer('linize'));
$('an-paste').addEventListener('click', async () => {
  try {
    const text = await navigator.clipboard.readText();
    area.value = text.replace(/\r\n|\r/g, '\n');
  } catch {
    setStatus('クリップボードを読めませんでした');
  }
});
$('an-copy').addEventListener('click', async () => {
  // Only blanks and line breaks: nothing to copy.
  if (!/[^\x00-\x20]/.test(area.value)) return;
  try {
    await navigator.clipboard.writeText(area.value.replace(/\n/g, '\r\n'));
  } catch {
    setStatus('クリップボードに書けませんでした');
  }
});
// Enter outside the text area analyzes, as the window's default button does.
$('page-analyze').addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && e.target !== area && e.target.tagName !== 'BUTTON') {
    e.preventDefault();
    analyzer('analyze');
  }
});

// ---- Start ----

for (const id of ['conv-run', 'doctor-run']) $(id).dataset.work = '';
for (const id of ['doctor-text', 'doctor-json']) $(id).dataset.work = '';
for (const id of ['crypt-run', 'an-analyze', 'an-linize']) {
  $(id).dataset.work = '';
  $(id).dataset.ready = 'yes';
}
startWorker();
run('version', {}).then((r) => {
  $('version').textContent = r.version;
  document.body.dataset.ready = 'yes';
}).catch((error) => errorBox(`Kormo Utilities を読み込めませんでした (${error.message})。\n`
  + 'Chrome・Edge 95、Firefox 100、Safari 16.4 以降のブラウザで開いてください。'));
