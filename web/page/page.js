'use strict';
// The page: it takes a program and the files beside it (picked, dropped,
// or named by ?program=), starts one worker per run (worker.js) and shows
// what the worker posts back: the screen as text, the tones through Web
// Audio, the return code and the message line. The files are read in this
// page and handed to the worker; they go nowhere else.

const COLUMNS = 80;
const ROWS = 25;
const TIMER_HZ = 1193182;

const byId = (id) => document.getElementById(id);
const screenElement = byId('screen');
const statusElement = byId('status');
const messageElement = byId('message');
const programSelect = byId('program');
const soundHint = byId('sound-hint');

function setState(state) {
  document.body.dataset.state = state;
}

// --- The screen -----------------------------------------------------------

// The class of a cell's attribute: the colour adapter's 16 foreground and
// 16 background colours (bit 7 as a bright background, as the terminal
// draws it), or the monochrome adapter's looks.
function cellClass(attribute, mono) {
  if (!mono)
    return 'f' + (attribute & 15) + ' b' + (attribute >> 4);
  if ((attribute & 0x77) === 0x70)
    return 'm-reverse';
  if ((attribute & 0x77) === 0)
    return 'm-hidden';
  return 'm-normal' + (attribute & 8 ? ' m-intense' : '') +
         ((attribute & 7) === 1 ? ' m-underline' : '');
}

// 25 rows, each a span followed by its line end, so that the element's
// text is exactly the screen text: the rows with their trailing blanks
// trimmed. Those blanks are still drawn, in their colours, as generated
// content that is not part of the text.
class Screen {
  constructor(element) {
    this.element = element;
    this.rows = [];
    this.shown = [];
    this.mono = false;
    element.textContent = '';
  }

  // The rows come with the first picture: a run refused before it starts
  // leaves the screen empty, as the host's text screen prints nothing.
  makeRows() {
    for (let row = 0; row < ROWS; ++row) {
      const span = document.createElement('span');
      this.element.append(span, '\n');
      this.rows.push(span);
      this.shown.push('');
    }
  }

  draw(cells, text) {
    if (!this.rows.length)
      this.makeRows();
    const lines = text.split('\n');
    for (let row = 0; row < ROWS; ++row) {
      const line = lines[row] || '';
      const attributes = cells.subarray(row * COLUMNS * 2, (row + 1) * COLUMNS * 2);
      const key = line + '\u0000' + attributes.join(',');
      if (key === this.shown[row])
        continue;
      this.shown[row] = key;
      this.drawRow(this.rows[row], line, attributes);
    }
  }

  // Each code page 437 glyph is one UTF-16 unit, so column c of the row is
  // character c of its line.
  drawRow(rowElement, line, cells) {
    const runs = document.createDocumentFragment();
    let column = 0;
    while (column < COLUMNS) {
      const inText = column < line.length;
      const look = cellClass(cells[column * 2 + 1], this.mono);
      let end = column + 1;
      while (end < COLUMNS && (end < line.length) === inText &&
             cellClass(cells[end * 2 + 1], this.mono) === look)
        ++end;
      const run = document.createElement('span');
      run.className = look;
      if (inText)
        run.textContent = line.slice(column, end);
      else
        run.dataset.pad = ' '.repeat(end - column);
      runs.append(run);
      column = end;
    }
    rowElement.replaceChildren(runs);
  }
}

let screen = new Screen(screenElement);

// The zoom of the screen; the frame around it scrolls across.
byId('zoom').addEventListener('change', (event) =>
  screenElement.style.setProperty('--zoom', event.target.value));

// --- The tones ------------------------------------------------------------

// The speaker as one square-wave oscillator behind a gate: each change is
// placed on the audio clock at the run's own time, a little ahead, so that
// the tones keep the rhythm of the waits. Silent until the user has done
// something on the page, as browsers ask.
class Tones {
  constructor() {
    this.context = null;
    this.muted = false;
    this.placed = 0; // the changes of this run placed on the audio clock
  }

  enable() {
    if (!this.context) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext)
        return;
      this.context = new AudioContext();
      this.master = this.context.createGain();
      this.master.gain.value = this.muted ? 0 : 0.08;
      this.master.connect(this.context.destination);
      this.context.onstatechange = () => this.hint(false);
    }
    if (this.context.state === 'suspended')
      this.context.resume();
  }

  // "Click for sound", while tones wait for the user's first gesture. Once
  // sound plays the button only turns invisible and keeps its place, so
  // that the click a tap on it ends in lands on nothing else: a touch
  // enables sound before its click comes.
  hint(waiting) {
    const playing = this.context && this.context.state === 'running';
    if (waiting && !playing && !this.muted) {
      soundHint.hidden = false;
      soundHint.style.visibility = '';
    } else if (!soundHint.hidden) {
      soundHint.style.visibility = 'hidden';
    }
  }

  mute(muted) {
    this.muted = muted;
    if (this.master)
      this.master.gain.value = muted ? 0 : 0.08;
    if (muted)
      this.hint(false);
  }

  // A run's changes count from its own start. A hint left invisible gives
  // its place back: a run starts after the gesture that started it.
  startRun() {
    if (soundHint.style.visibility === 'hidden')
      soundHint.hidden = true;
    this.stop();
    this.offset = null;
    this.placed = 0;
  }

  // The oscillator of a run, made with its first change once sound may
  // play: a touch of the page during a run lets the rest of it sound.
  voice() {
    if (!this.gate && this.context && this.context.state === 'running') {
      this.gate = this.context.createGain();
      this.gate.gain.value = 0;
      this.gate.connect(this.master);
      this.oscillator = this.context.createOscillator();
      this.oscillator.type = 'square';
      this.oscillator.connect(this.gate);
      this.oscillator.start();
    }
    return this.gate;
  }

  change(timeMs, sounding, divisor) {
    if (!this.voice()) {
      this.hint(true);
      return;
    }
    const now = this.context.currentTime;
    const ahead = 0.05;
    const at = timeMs / 1000;
    if (this.offset === null || this.offset + at < now)
      this.offset = now + ahead - at;
    const when = this.offset + at;
    const hz = divisor ? TIMER_HZ / divisor : 0;
    const audible = sounding && hz > 0 && hz < this.context.sampleRate / 2;
    if (audible)
      this.oscillator.frequency.setValueAtTime(hz, when);
    this.gate.gain.setValueAtTime(audible ? 1 : 0, when);
    ++this.placed;
  }

  stop() {
    if (this.oscillator) {
      this.oscillator.stop();
      this.oscillator.disconnect();
      this.gate.disconnect();
    }
    this.oscillator = null;
    this.gate = null;
  }
}

const tones = new Tones();
// The events a browser counts as the user's own for sound: a touch counts
// only once it ends, not at pointerdown.
for (const event of ['mousedown', 'touchend', 'click', 'keydown', 'drop', 'change'])
  document.addEventListener(event, () => tones.enable(), true);
byId('mute').addEventListener('change', (event) => tones.mute(event.target.checked));

// --- The settings ---------------------------------------------------------

// The country setting of a language: the order of the first date field
// and the marks after the first date field and after the hours, as the
// browser formats them; "/" and ":" where a mark is not plain ASCII.
function countryOfLanguage(language) {
  const mark = (parts, type, fallback) => {
    const at = parts.findIndex((part) => part.type === type);
    const next = parts[at + 1];
    const after = parts[at + 2];
    if (at < 0 || !next || next.type !== 'literal' || next.value.length !== 1 ||
        !after || after.type === 'literal')
      return fallback;
    const code = next.value.charCodeAt(0);
    return code > 0x20 && code < 0x7f ? next.value : fallback;
  };
  try {
    const sample = new Date(2001, 10, 22, 13, 44, 55);
    const date = new Intl.DateTimeFormat(language, {
      year: 'numeric', month: '2-digit', day: '2-digit'}).formatToParts(sample);
    const time = new Intl.DateTimeFormat(language, {
      hour: '2-digit', minute: '2-digit', hourCycle: 'h23'}).formatToParts(sample);
    const first = date.find((part) => ['month', 'day', 'year'].includes(part.type));
    const order = {month: '0', day: '1', year: '2'}[first ? first.type : 'month'];
    return order + mark(date, first ? first.type : 'month', '/') + mark(time, 'hour', ':');
  } catch (error) {
    return '0/:';
  }
}

const browserCountry = countryOfLanguage(navigator.language);
byId('country').value = browserCountry;
byId('country').placeholder = browserCountry;

// The settings as the controls give them; an empty field stands for the
// default (the browser's country for the country), as a variable not set
// does on the host.
function machineSettings() {
  const settings = {};
  for (const control of document.querySelectorAll('[data-variable]')) {
    // A box is its setting's on or off: a program packed with LZEXE is
    // then run as the program inside, unpacked in memory.
    const value = control.type === 'checkbox' ? (control.checked ? 'on' : 'off')
                                              : control.value.trim();
    if (value !== '')
      settings[control.dataset.variable] = value;
    else if (control.id === 'country')
      settings[control.dataset.variable] = browserCountry;
  }
  return settings;
}

// What each setting takes, said beside its control when the module finds
// the value not valid.
const settingWords = {
  KVNX_DOS_VERSION: 'is not a DOS version: give a digit, a point and two digits, ' +
    'such as 3.30, or leave it empty for 3.30.',
  KVNX_VIDEO_MODE: 'is not a video mode: 3 is colour, 7 monochrome.',
  KVNX_COUNTRY: 'is not a country: give the date order (0 month/day/year, ' +
    '1 day/month/year, 2 year/month/day), the date mark and the time mark, such as 1.: ' +
    'or leave it empty for your browser\'s, ' + browserCountry + '.',
  KVNX_MEMORY: 'is not an amount of free memory: give the KiB as a whole number ' +
    'up to 600, or leave it empty for 576.',
  KVNX_UNPACK: 'is not on or off.',
};

// Marks the controls whose values the module refused, with the words
// beside each; unmarks the others.
function markSettings(refused, given) {
  for (const control of document.querySelectorAll('[data-variable]')) {
    const name = control.dataset.variable;
    const note = byId(control.id + '-note');
    if (refused.includes(name)) {
      control.setAttribute('aria-invalid', 'true');
      note.textContent = '"' + given[name] + '" ' + settingWords[name];
    } else {
      control.removeAttribute('aria-invalid');
      note.textContent = '';
    }
  }
}

// --- The files taken ------------------------------------------------------

// What the next run takes: {fetch: true, name} for a file of the page's own
// folder, or {fetch: false, files, programs} for files picked or dropped,
// each {file, path} by its path in what was taken, and the programs among
// them by their paths, in kvnx-report's order.
let input = null;

const folderOf = (path) => path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '';
const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

// The programs of a report: as kvnx-report takes a folder, every file whose
// name ends in .EXE, at any depth; the program chosen where there is none.
function reportNames() {
  if (input.fetch)
    return [input.name];
  return input.programs.length ? input.programs : [programSelect.value];
}

// The files a report of the programs `names` reads: those of the programs'
// own folders, where DOS finds their overlay files; a folder without a
// program is never read.
function reportFiles(names) {
  const folders = new Set(names.map(folderOf));
  return input.files.filter((item) => folders.has(folderOf(item.path)));
}

// The bytes of `files` for a worker, {read, unread}: each file read, and
// the paths of those that cannot be read (gone since they were taken, or a
// read the browser refused). A worker is never given these, so a program
// among them is reported as kvnx-report reports a file it cannot read, and
// the other programs as they are.
async function readFiles(files) {
  const bytes = await Promise.all(files.map(({file}) =>
    file ? file.arrayBuffer().catch(() => null) : null));
  const read = [];
  const unread = [];
  files.forEach(({file, path}, i) => {
    if (bytes[i])
      read.push({name: path, bytes: bytes[i], modified: file.lastModified});
    else
      unread.push(path);
  });
  return {read, unread};
}

// A program's run sees the files of its own folder only, as DOS would:
// not those of the folders beside or below it.
function filesBeside(program) {
  if (input.fetch)
    return Promise.resolve({read: [], unread: []});
  const folder = folderOf(program);
  return readFiles(input.files.filter((item) => folderOf(item.path) === folder));
}

// What says plainly that files of a program's folder cannot be read, or
// '' where every one was read.
function unreadWords(unread) {
  if (!unread.length)
    return '';
  const one = unread.length === 1;
  return unread.map(nameOf).join(', ') + ' cannot be read: the browser could not read ' +
    (one ? 'the file' : 'these files') + '; ' + (one ? 'it was' : 'they were') +
    ' perhaps moved, removed or changed after ' + (one ? 'it was' : 'they were') + ' taken.';
}

// The module, fetched and compiled once for all the workers of the page;
// null where that fails, and each worker then loads it itself.
let wasmModule = null;
function compiledModule() {
  if (!wasmModule)
    wasmModule = fetch('kvnx.wasm')
      .then((response) => response.ok ? response.arrayBuffer() : Promise.reject())
      .then((bytes) => WebAssembly.compile(bytes))
      .catch(() => null);
  return wasmModule;
}

// A worker, or null with the reason shown where the page cannot start one.
function newWorker() {
  try {
    return new Worker('worker.js');
  } catch (error) {
    showOutcome('', 'The run cannot start: serve this page over HTTP, a page opened ' +
                'as a file cannot start its worker (' + error.message + ').');
    setState('failed');
    return null;
  }
}

// --- The runs -------------------------------------------------------------

let currentProgram = '';
let worker = null;
let runNumber = 0;
let pendingFrame = null; // the latest picture, drawn at the next display frame
let runUnread = []; // the files beside the program that the run was not given

function showOutcome(status, message) {
  if (status !== undefined)
    statusElement.textContent = status;
  if (message !== undefined)
    messageElement.textContent = message;
}

function addMessage(line) {
  messageElement.textContent += (messageElement.textContent ? ' ' : '') + line;
}

function stopRun() {
  if (worker)
    worker.terminate();
  worker = null;
  tones.stop();
}

const chosenProgram = () => input.fetch ? input.name : programSelect.value;

// Everything for the files taken or the settings changed: the report of all
// the programs, and the panel of the one chosen. Of several programs not
// yet chosen, the panel waits for the report and shows the first that it
// read a table of.
function startAll() {
  if (!input)
    return;
  const waitForReport = !input.fetch && !input.chosen && input.programs.length > 1;
  startReport(waitForReport);
  if (waitForReport) {
    stopRun();
    showOutcome('reading ' + counted(input.programs.length, 'program', 'programs') + '…', '');
    setState('starting');
    return;
  }
  startRun();
}

// A fresh run of the program chosen.
async function startRun() {
  if (!input)
    return;
  input.chosen = true;
  stopRun();
  setState('starting');
  const number = ++runNumber;
  const program = chosenProgram();
  currentProgram = program;
  const tail = nameOf(program) + (byId('switch-d').checked ? ' /d' : '');
  startPack(program);
  const {read: files, unread} = await filesBeside(program);
  const wasm = await compiledModule();
  if (number !== runNumber)
    return; // a newer run has started meanwhile
  // A program that cannot be read is not run; one that can runs without
  // the files beside it that cannot, which the message names.
  runUnread = unread;
  if (unread.includes(program)) {
    showOutcome('not run', unreadWords([program]));
    setState('failed');
    showCurrentRow(program);
    return;
  }
  pendingFrame = null;
  byId('run').disabled = false;
  worker = newWorker();
  if (!worker)
    return;
  // What an ended run's worker still had on its way is not this run's.
  worker.onmessage = (event) => {
    if (number === runNumber)
      onWorkerMessage(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (number === runNumber)
      runFailed(event.message || 'the worker failed');
  };
  const settings = machineSettings();
  worker.settings = settings;
  worker.postMessage({files, settings, tail, folder: folderOf(program), fetch: input.fetch,
                      wasm}, files.map((file) => file.bytes));
  showCurrentRow(program);
}

// The panel in view once a run starts, where the controls above have
// pushed it below the fold (a phone's screen).
function bringScreenIntoView() {
  const box = byId('screen-frame').getBoundingClientRect();
  if (box.top > innerHeight * 0.6 || box.bottom < 0)
    byId('screen-frame').scrollIntoView({block: 'start'});
}

// The module took the settings: the run replaces what the last one showed.
function runStarted() {
  markSettings([], {});
  byId('download-screen').hidden = true;
  describeScreen('');
  announceResult('');
  const link = byId('link');
  link.hidden = !input.fetch;
  if (input.fetch)
    link.href = runAddress(input.name);
  screen = new Screen(screenElement);
  screen.mono = byId('video-mode').value === '7';
  showOutcome('running', unreadWords(runUnread));
  showProgramNote();
  setState('running');
  tones.startRun();
  bringScreenIntoView();
}

// A setting the module refused: marked, and the last good run's screen stays
// shown, though not its exit line: this run did not take place.
function settingsRefused(names) {
  const given = worker.settings;
  stopRun();
  markSettings(names, given);
  showOutcome('not run', 'A setting above is refused: the screen is the last run\'s.');
  const first = document.querySelector('[aria-invalid="true"]');
  if (first)
    first.focus();
  setState('invalid');
}

// The module could not load, or the run broke off: no return code to show.
function runFailed(reason) {
  stopRun();
  showOutcome('', 'The run stopped: ' + reason);
  setState('failed');
}

function drawPendingFrame() {
  if (pendingFrame) {
    screen.draw(pendingFrame.cells, pendingFrame.text);
    describeScreen(pendingFrame.summary);
  }
  pendingFrame = null;
}

// A screen reader hears the screen's summary, not its rows of frame
// characters: the screen itself is hidden from it.
const summaryElement = byId('screen-summary');
function describeScreen(summary) {
  const text = summary ? 'The screen of the emulated PC: ' + summary : '';
  if (summaryElement.textContent !== text)
    summaryElement.textContent = text;
}

// What a screen reader is told once a run has ended, in a live region: the
// panel's message lines and, once the report has the program, the byte
// figures of its report box.
const resultElement = byId('result-summary');
let endedSummary = '';
function announceResult(summary) {
  endedSummary = summary;
  const row = endedSummary && reportRow(currentProgram);
  let text = endedSummary ? currentProgram + ' ended. ' + endedSummary : '';
  if (row && row.status === 'ok')
    text += '. The symbol table of ' + counted(row.table_bytes, 'byte', 'bytes') +
      ' packs into ' + counted(row.packed_table_bytes, 'byte', 'bytes') + ': ' +
      counted(row.exe_bytes_saved, 'byte', 'bytes') + ' saved in the file, ' +
      counted(row.memory_bytes_saved, 'byte', 'bytes') + ' in memory.';
  if (resultElement.textContent !== text)
    resultElement.textContent = text;
}

function onWorkerMessage(message) {
  switch (message.type) {
  case 'started':
    document.body.dataset.waits = message.waits;
    runStarted();
    break;
  case 'invalid':
    settingsRefused(message.names);
    break;
  case 'frame':
    // Frames come faster than the display: draw the latest at each one.
    if (!pendingFrame && !message.atExit)
      requestAnimationFrame(drawPendingFrame);
    pendingFrame = message;
    if (message.atExit)
      drawPendingFrame();
    break;
  case 'speaker':
    tones.change(message.timeMs, message.sounding, message.divisor);
    break;
  case 'message':
    addMessage(message.line);
    break;
  case 'failed':
    drawPendingFrame();
    runFailed(message.reason);
    break;
  case 'end':
    drawPendingFrame();
    offerScreen();
    showOutcome('exit ' + message.code);
    announceResult(summaryElement.textContent.replace(/^The screen of the emulated PC: /, ''));
    worker.terminate(); // the tones already placed still play
    worker = null;
    setState('ended');
    break;
  }
}

// --- The downloads --------------------------------------------------------

// Each download is a link to bytes made in this page, under the name the
// file will have: nothing is uploaded or fetched for it.
function offerDownload(id, fileName, bytes, type) {
  const link = byId(id);
  if (link.href)
    URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = fileName;
  link.hidden = false;
  byId('downloads').hidden = false;
}

// The program's name without its folder and extension, for the names of
// what the page offers about it.
function baseName(program) {
  const name = nameOf(program);
  return name.replace(/\.[^.]*$/, '') || name;
}

// The screen as the host's text screen prints it: the text of #screen.
function offerScreen() {
  if (screenElement.textContent)
    offerDownload('download-screen', baseName(currentProgram) + '-screen.txt',
                  screenElement.textContent, 'text/plain;charset=utf-8');
}

// kvnx-report's JSON, with the entries that repeat.
function offerReport(names, json) {
  const fileName = names.length === 1 ? baseName(names[0]) + '-report.json' : 'kvnx-report.json';
  offerDownload('download-report', fileName, json, 'application/json');
}

const counted = (n, one, many) => n.toLocaleString('en-US') + ' ' + (n === 1 ? one : many);

// kvnx-report's and kvnx-pack's words that name their command-line switch
// for unpacking, in the page's: its box.
function pageWords(text) {
  return text
    .replace(/; unpack it first, or leave out --no-unpack$/,
             '; tick "unpack LZEXE" to read the program inside')
    .replace(/; --unpack packs the program inside it$/,
             '; tick "unpack LZEXE" to pack the program inside it');
}

// --- The report -----------------------------------------------------------

// kvnx-report's figures of every program taken, made by the module in a
// worker of its own, shown as a table: the program's name first, a header
// of each column that sorts by it, each row a button that shows that
// program's panel. The JSON download is kvnx-report's own.
const reportElement = byId('report');
const tableElement = byId('report-table');
let reportWorker = null;
let reportNumber = 0;
let lastReport = null; // {names, rows, total}

function stopReport() {
  if (reportWorker)
    reportWorker.terminate();
  reportWorker = null;
}

function reportRow(program) {
  return lastReport && lastReport.rows.find((row) => row.path === program);
}

// `choose`: the panel waits for the report to choose its program.
async function startReport(choose) {
  stopReport();
  const number = ++reportNumber;
  const names = reportNames();
  reportElement.dataset.state = 'working';
  byId('download-report').hidden = true;
  const files = input.fetch ? [] : (await readFiles(reportFiles(names))).read;
  const wasm = await compiledModule();
  if (number !== reportNumber)
    return;
  reportWorker = newWorker();
  if (!reportWorker)
    return;
  const done = (chosen) => {
    if (choose && number === reportNumber && !input.chosen) {
      programSelect.value = chosen || names[0];
      startRun();
    }
  };
  reportWorker.onmessage = (event) => {
    if (number === reportNumber)
      done(onReportMessage(event.data, names));
  };
  reportWorker.onerror = (event) => {
    event.preventDefault();
    if (number === reportNumber) {
      reportElement.dataset.state = 'failed';
      done(null);
    }
  };
  reportWorker.postMessage({type: 'report', files, settings: machineSettings(), names,
                            fetch: input.fetch, unpack: unpackBox.checked, wasm},
                           files.map((file) => file.bytes));
}

// Returns the first program that the report read a table of, once the
// report has come.
function onReportMessage(message, names) {
  let first = null;
  if (message.type === 'report')
    first = showReport(names, message.table, message.json);
  else if (message.type === 'failed')
    reportElement.dataset.state = 'failed';
  else if (message.type !== 'invalid')
    return null;
  // Refused settings leave the last table as it was.
  if (reportElement.dataset.state === 'working')
    reportElement.dataset.state = lastReport ? 'ready' : '';
  stopReport();
  return first;
}

// The columns: a row's key in kvnx-report's JSON and its heading; the ones
// after the first two are left out on a narrow screen.
const columns = [
  ['path', 'Program'], ['exe_bytes_saved', 'Bytes saved'], ['entries', 'Entries'],
  ['duplicates', 'Duplicates'], ['table_bytes', 'Table bytes'],
  ['packed_table_bytes', 'Packed bytes'], ['load_size', 'Load size'], ['overlay', 'Overlay'],
];
const overlayWords = {behind_manager: 'manager', overlay_area: 'overlay'};
let sortedBy = {key: null, descending: false};

function cell(tag, text, className) {
  const element = document.createElement(tag);
  element.textContent = text;
  if (className)
    element.className = className;
  return element;
}

function showReport(names, table, json) {
  const parsed = JSON.parse(json);
  const rows = parsed.programs.map((row) =>
    ({...row, overlay: row.status === 'ok' ? overlayWords[row.startup_code] || 'no' : ''}));
  const totalWords = (/total: .*$/.exec(table.replace(/\n$/, '').split('\n').pop()) || [''])[0];
  lastReport = {names, rows, total: parsed.total, totalWords};
  offerReport(names, json);
  drawTable();
  byId('report-table-part').hidden = names.length < 2;
  reportElement.dataset.state = 'ready';
  showCurrentRow(currentProgram);
  showProgramNote();
  if (endedSummary)
    announceResult(endedSummary);
  const first = rows.find((row) => row.status === 'ok');
  return first ? first.path : null;
}

function drawTable() {
  const {rows, total, totalWords} = lastReport;
  const head = document.createElement('tr');
  columns.forEach(([key, heading], i) => {
    const th = cell('th', '', i > 1 ? 'wide' : '');
    th.scope = 'col';
    const sort = cell('button', heading);
    sort.type = 'button';
    sort.dataset.sort = key;
    th.append(sort);
    if (sortedBy.key === key)
      th.setAttribute('aria-sort', sortedBy.descending ? 'descending' : 'ascending');
    head.append(th);
  });
  const order = [...rows];
  if (sortedBy.key) {
    const value = (row) => row.status === 'ok' || sortedBy.key === 'path' ? row[sortedBy.key] : null;
    order.sort((a, b) => {
      const [x, y] = [value(a), value(b)];
      if (x === null || y === null)
        return (x === null) - (y === null); // the errors last, either way
      const by = typeof x === 'number' ? x - y : x < y ? -1 : x > y ? 1 : 0;
      return sortedBy.descending ? -by : by;
    });
  }
  const body = order.map((row) => {
    const tr = document.createElement('tr');
    tr.dataset.program = row.path;
    const th = cell('th', '');
    th.scope = 'row';
    // A long path may break after each of its slashes.
    const show = cell('button', '');
    row.path.split('/').forEach((part, i, parts) =>
      show.append(part + (i < parts.length - 1 ? '/' : ''),
                  ...(i < parts.length - 1 ? [document.createElement('wbr')] : [])));
    show.type = 'button';
    show.title = 'Show the panel of ' + row.path;
    th.append(show);
    tr.append(th);
    if (row.status === 'ok') {
      for (const [key] of columns.slice(1))
        tr.append(cell('td', typeof row[key] === 'number' ? row[key].toLocaleString('en-US')
                                                           : row[key],
                       key === 'exe_bytes_saved' ? '' : 'wide'));
    } else {
      const why = cell('td', 'error: ' + pageWords(row.message), 'error');
      why.colSpan = columns.length - 1;
      tr.append(why);
    }
    return tr;
  });
  const foot = document.createElement('tr');
  const th = cell('th', totalWords || 'total');
  th.scope = 'row';
  foot.append(th);
  for (const [key] of columns.slice(1))
    foot.append(cell('td', typeof total[key] === 'number' ? total[key].toLocaleString('en-US') : '',
                     key === 'exe_bytes_saved' ? '' : 'wide'));
  const section = (tag, ...children) => {
    const element = document.createElement(tag);
    element.append(...children);
    return element;
  };
  tableElement.replaceChildren(
    cell('caption', 'The figures of ' + counted(rows.length, 'program', 'programs') +
                    ' as kvnx-report gives them; a row\'s button shows its panel.',
         'for-screen-readers'),
    section('thead', head), section('tbody', ...body), section('tfoot', foot));
  showCurrentRow(currentProgram);
}

function showCurrentRow(program) {
  for (const row of tableElement.querySelectorAll('tbody tr')) {
    if (row.dataset.program === program)
      row.setAttribute('aria-current', 'true');
    else
      row.removeAttribute('aria-current');
  }
}

// Beside the exit line, in the page's words, what the report found the
// shown program to be where the panel cannot read it.
function showProgramNote() {
  const row = reportRow(currentProgram);
  const note = byId('program-note');
  const named = row && row.status !== 'ok' &&
    (row.packer || !['summer87', 'other', undefined].includes(row.kind));
  note.textContent = named ? nameOf(row.path) + ': ' + pageWords(row.message) + '.' : '';
}

tableElement.addEventListener('click', (event) => {
  const sort = event.target.closest('button[data-sort]');
  if (sort) {
    const key = sort.dataset.sort;
    sortedBy = {key, descending: sortedBy.key === key ? !sortedBy.descending
                                                      : key !== 'path'};
    drawTable();
    tableElement.querySelector(`button[data-sort="${key}"]`).focus();
    return;
  }
  const row = event.target.closest('tbody tr');
  if (!row || input.fetch)
    return;
  programSelect.value = row.dataset.program;
  startRun();
});

// --- The packed program -------------------------------------------------

// kvnx-pack's work on the program chosen, made by the module in a worker of
// its own on kvnx-pack's machine (not the run's settings), with the files
// of the program's own folder: the packed program offered under the
// program's own name, with each overlay file that packing changed under the
// name the overlay manager opens it by; a refusal or "nothing to pack" in
// words. Done again only for another program, other files or the unpack
// box, which is the run's and the report's too.
const packElement = byId('pack');
const packOutcome = byId('pack-outcome');
const packDownloads = byId('pack-downloads');
const unpackBox = byId('unpack-run');
let packWorker = null;
let packNumber = 0;
let packed = {input: null, program: '', unpack: false, unread: []};

function stopPack() {
  if (packWorker)
    packWorker.terminate();
  packWorker = null;
}

async function startPack(program) {
  const unpack = unpackBox.checked;
  if (packed.input === input && packed.program === program && packed.unpack === unpack)
    return;
  packed = {input, program, unpack, unread: []};
  stopPack();
  const number = ++packNumber;
  for (const link of packDownloads.querySelectorAll('a'))
    URL.revokeObjectURL(link.href);
  packDownloads.replaceChildren();
  packDownloads.hidden = true;
  packElement.hidden = false;
  packElement.dataset.state = 'working';
  packOutcome.textContent = 'Packing ' + nameOf(program) + '…';
  const {read: files, unread} = await filesBeside(program);
  const wasm = await compiledModule();
  if (number !== packNumber)
    return;
  // Without a file beside it that it needs, the program is refused, and
  // the refusal names the files that could not be read.
  if (unread.includes(program))
    return packFailed(unreadWords([program]));
  packed.unread = unread;
  try {
    packWorker = new Worker('worker.js');
  } catch (error) {
    return; // the run's own worker says why
  }
  packWorker.onmessage = (event) => {
    if (number === packNumber)
      onPackMessage(event.data, program);
  };
  packWorker.onerror = (event) => {
    event.preventDefault();
    if (number === packNumber)
      packFailed(event.message || 'the worker failed');
  };
  packWorker.postMessage({type: 'pack', files, settings: {}, name: program, unpack,
                          fetch: input.fetch, wasm}, files.map((file) => file.bytes));
}

function packFailed(reason) {
  stopPack();
  packElement.dataset.state = 'failed';
  packOutcome.textContent = 'Packing stopped: ' + reason;
}

function onPackMessage(message, program) {
  if (message.type === 'failed')
    return packFailed(message.reason);
  if (message.type !== 'pack')
    return;
  stopPack();
  showPacked(message.result, nameOf(program));
}

function showPacked(result, program) {
  packElement.dataset.state = result.outcome;
  if (result.outcome === 'refused') {
    packOutcome.textContent = program + ' is not packed: ' + pageWords(result.message) + '.' +
      (packed.unread.length ? ' ' + unreadWords(packed.unread) : '');
    return;
  }
  if (result.outcome === 'nothing') {
    packOutcome.textContent = 'Nothing to pack: ' + program + '\'s table of ' +
      counted(result.entries, 'symbol entry', 'symbol entries') +
      ' holds no duplicate, so the program stays as it is.';
    return;
  }
  packOutcome.textContent = program + ': ' +
    counted(result.duplicates, 'duplicate', 'duplicates') + ' of ' +
    counted(result.entries, 'symbol entry', 'symbol entries') + ' removed; the program file ' +
    (result.unpacked ? 'unpacked from LZEXE, and so larger than the file given, ' : '') +
    'is ' + counted(result.sizeAfter, 'byte', 'bytes') + ' where it was ' +
    counted(result.sizeBefore, 'byte', 'bytes') + ', and the program needs ' +
    counted(result.memorySaved, 'byte', 'bytes') + ' less memory.' +
    (result.files.length > 1 ? ' Put the changed overlay files beside it; the others stay as they are.' : '');
  // One link a line item, so that the links wrap on a narrow screen.
  const items = result.files.map((file) => {
    const link = document.createElement('a');
    link.download = file.index === 0 ? program : file.name;
    link.href = URL.createObjectURL(new Blob([file.bytes], {type: 'application/octet-stream'}));
    link.textContent = file.index === 0 ? 'the packed program, ' + program
                                        : 'the overlay file ' + file.name;
    link.dataset.file = file.index;
    const item = document.createElement('li');
    item.append(link);
    return item;
  });
  const list = document.createElement('ul');
  list.append(...items);
  packDownloads.replaceChildren('Download, made in this page:', list);
  packDownloads.hidden = false;
}

// The one unpack box: a program packed with LZEXE is run, reported and
// packed as the program inside, or refused in all three.
unpackBox.addEventListener('change', () => startAll());

// --- Taking the files -----------------------------------------------------

// kvnx-report's order of the paths it finds in a folder: each folder's
// names in the order of their bytes, a folder's files where its name falls
// among them.
const utf8 = new TextEncoder();
function comparePaths(a, b) {
  const [x, y] = [a.split('/'), b.split('/')];
  for (let i = 0; i < Math.min(x.length, y.length); ++i) {
    if (x[i] === y[i])
      continue;
    const [p, q] = [utf8.encode(x[i]), utf8.encode(y[i])];
    for (let j = 0; j < Math.min(p.length, q.length); ++j)
      if (p[j] !== q[j])
        return p[j] - q[j];
    return p.length - q.length;
  }
  return x.length - y.length;
}

// The programs among the files, for the list to choose from: as
// kvnx-report finds them, or every file where none ends in .EXE.
function offerProgram() {
  const paths = input.files.map((item) => item.path);
  const choices = input.programs.length ? input.programs : paths;
  programSelect.replaceChildren(...choices.map((path) => new Option(path, path)));
  byId('program-choice').hidden = choices.length < 2;
}

// `found`: the files picked or dropped, each with its path in what was
// taken (a folder's files below it, at any depth); `unread`: the paths of
// the folders that could not be read, said and left out.
function takeFiles(found, unread = []) {
  const files = [...found].sort((a, b) => comparePaths(a.path, b.path));
  byId('taken-note').textContent = unread.length
    ? 'Left out, as the browser could not read ' + (unread.length === 1 ? 'it' : 'them') + ': ' +
      unread.join(', ') + '.' : '';
  if (!files.length) {
    showOutcome('', 'What was dropped or chosen holds no file to run.');
    return;
  }
  const programs = files.map((item) => item.path).filter((path) => /\.exe$/i.test(path));
  input = {fetch: false, files, programs, chosen: false};
  offerProgram();
  startAll();
}

function pickedFiles(fileList) {
  return [...fileList].map((file) => ({file, path: file.webkitRelativePath || file.name}));
}

function readAllEntries(reader, unread, path) {
  return new Promise((resolve) => {
    const all = [];
    const more = () => reader.readEntries((entries) => {
      if (!entries.length)
        return resolve(all);
      all.push(...entries);
      more();
    }, () => {
      unread.push(path + '/');
      resolve(all);
    });
    more();
  });
}

// The files of a dropped file or folder, with the folder's subfolders, as
// the folder picker gives them.
async function filesOfEntry(entry, unread) {
  const path = entry.fullPath.replace(/^\//, '');
  // A file the browser will not hand over is kept, without its File:
  // each read of it fails, and a program among such files gets its row.
  if (entry.isFile)
    return new Promise((resolve) => entry.file((file) => resolve([{file, path}]),
                                               () => resolve([{file: null, path}])));
  if (!entry.isDirectory)
    return [];
  const children = await readAllEntries(entry.createReader(), unread, path);
  return (await Promise.all(children.map((child) => filesOfEntry(child, unread)))).flat();
}

// Files dropped anywhere on the page are taken, not opened by the browser
// in place of the page.
const dropArea = byId('drop');
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropArea.classList.add('over');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget)
    dropArea.classList.remove('over');
});
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  dropArea.classList.remove('over');
  const entries = [...event.dataTransfer.items]
    .map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  const unread = [];
  const files = entries.length
    ? (await Promise.all(entries.map((entry) => filesOfEntry(entry, unread)))).flat()
    : pickedFiles(event.dataTransfer.files);
  takeFiles(files, unread);
});
byId('files').addEventListener('change', (event) => takeFiles(pickedFiles(event.target.files)));
byId('folder').addEventListener('change', (event) => takeFiles(pickedFiles(event.target.files)));
programSelect.addEventListener('change', () => startRun());
// The demo program, made by the build beside the page.
byId('demo').addEventListener('click', () => {
  input = {fetch: true, name: 'KVNXDEMO.EXE'};
  byId('program-choice').hidden = true;
  startAll();
});
// Run again, or Enter in a field.
byId('settings').addEventListener('submit', (event) => {
  event.preventDefault();
  startAll();
});

// The address's parameters and the controls they set: a link that
// reproduces a run, ?program=NAME&d=1&dos=3.30&mode=7&country=1.:&memory=576
// (&unpack=1: a program packed with LZEXE run as the program inside).
const addressControls = {dos: 'dos-version', mode: 'video-mode', country: 'country',
                         memory: 'memory'};

function setControlsFromAddress(parameters) {
  byId('switch-d').checked = parameters.get('d') === '1';
  byId('unpack-run').checked = parameters.get('unpack') === '1';
  for (const [parameter, id] of Object.entries(addressControls)) {
    const value = parameters.get(parameter);
    if (value === null)
      continue;
    const control = byId(id);
    // A video mode the list does not offer is still the module's to judge.
    if (control.tagName === 'SELECT' && ![...control.options].some((o) => o.value === value))
      control.append(new Option(value, value));
    control.value = value;
  }
}

// The address of a run of the file `name` of the page's folder with the
// settings as the controls give them.
function runAddress(name) {
  const parameters = [['program', name]];
  if (byId('switch-d').checked)
    parameters.push(['d', '1']);
  if (byId('unpack-run').checked)
    parameters.push(['unpack', '1']);
  for (const [parameter, id] of Object.entries(addressControls)) {
    const value = byId(id).value.trim();
    if (value !== '')
      parameters.push([parameter, value]);
  }
  const encode = (value) =>
    encodeURIComponent(value).replace(/%3A/g, ':').replace(/%2F/g, '/');
  const query = parameters.map(([key, value]) => key + '=' + encode(value)).join('&');
  return new URL('?' + query, location.href).href;
}

// ?program=NAME: a program of the page's own folder, its overlay files
// fetched beside it as DOS opens them.
function takeAddress() {
  if (location.protocol === 'file:') {
    // Said at the top, where it is seen, and nothing offered that cannot work.
    const notice = byId('notice');
    notice.textContent = 'This page was opened as a file, and a browser lets such a page ' +
      'neither start its worker nor fetch its module, so nothing can run. ' +
      'Serve its folder over HTTP and open it there: `make serve` in the ' +
      'source tree serves it at http://127.0.0.1:8000/.';
    notice.hidden = false;
    for (const control of document.querySelectorAll('main input, main select, main button'))
      control.disabled = true;
    setState('no-server');
    return;
  }
  const parameters = new URLSearchParams(location.search);
  setControlsFromAddress(parameters);
  const name = parameters.get('program');
  if (name === null) {
    setState('ready');
    return;
  }
  if (!folderFileUrl(name, location.href)) {
    showOutcome('', '?program= takes the plain name of a file in this page\'s folder; "' +
                name + '" is refused.');
    setState('refused');
    return;
  }
  input = {fetch: true, name};
  startAll();
}

takeAddress();
