'use strict';
// What the page's browser tests share: a loopback HTTP server for the page
// and the cases' files, the cases' host runs to compare with, one headless
// Chromium, and the readings of the page's outcome.
const fs = require('fs');
const http = require('http');
const path = require('path');
const {Chromium} = require('./chromium.js');
const {cases, makePrograms, makeFolder, hostRun, corpusOrNote, differences} =
  require('./host_runs.js');

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
               '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml'};

// /case/NAME/FILE: the page's own files, and beside them the files of the
// case NAME; under the case "no-module" the module is missing. Every
// request is logged.
function startServer(webDir, casesDir, log) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    log.push(url.pathname);
    const parts = url.pathname.split('/').map(decodeURIComponent);
    let file = null;
    if (parts.length === 4 && parts[1] === 'case' && !parts[2].includes('..') &&
        /^[^/\\]+$/.test(parts[3]) && !parts[3].startsWith('.')) {
      const ofPage = path.join(webDir, parts[3]);
      file = fs.existsSync(ofPage) ? ofPage : path.join(casesDir, parts[2], parts[3]);
      if (parts[2] === 'no-module' && parts[3] === 'kvnx.wasm')
        file = null;
    }
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const stat = fs.statSync(file);
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Last-Modified': stat.mtime.toUTCString(),
      'Cache-Control': 'no-store',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const finished = ['ended', 'failed', 'refused', 'invalid'];

async function pageOutcome(page) {
  await page.waitFor(`${JSON.stringify(finished)}.includes(document.body.dataset.state)`);
  return page.evaluate(`({
    state: document.body.dataset.state,
    text: document.getElementById('screen').textContent,
    status: document.getElementById('status').textContent,
    message: document.getElementById('message').textContent })`);
}

function asRun(outcome) {
  const match = /^exit (\d+)$/.exec(outcome.status);
  return {code: match ? Number(match[1]) : outcome.status || outcome.state,
          text: outcome.text === '' ? '' : outcome.text,
          messages: outcome.message ? [outcome.message] : []};
}

const controlOf = {KVNX_DOS_VERSION: 'dos-version', KVNX_VIDEO_MODE: 'video-mode',
                   KVNX_COUNTRY: 'country', KVNX_MEMORY: 'memory'};

// The page's controls as a case's settings ask, before the run starts.
function setControls(page, testCase) {
  const script = Object.entries(testCase.settings || {}).map(([name, value]) =>
    name === 'KVNX_UNPACK'
      ? `document.getElementById('unpack-run').checked = ${value === 'on'};`
      : `document.getElementById(${JSON.stringify(controlOf[name])}).value = ${JSON.stringify(value)};`);
  script.push(`document.getElementById('switch-d').checked = ${/ \/d$/.test(testCase.tail)};`);
  return page.evaluate(script.join('\n'));
}

// The cases' folders and host runs, a server and a browser tab for `body`,
// which gets what it needs to drive the page and compare its runs. The
// browser (Chromium, or what `makeBrowser` makes of the profile's folder)
// and the server are closed whatever happens.
async function withPage(opts, failures, body, makeBrowser = null) {
  const corpus = corpusOrNote(opts.corpus);
  const sources = {corpus, web: opts.web,
                   made: makePrograms(opts['make-cases'], path.join(opts.out, 'made'))};
  const casesDir = path.join(opts.out, 'cases');
  const all = new Map(cases(corpus).map((c) => [c.name, c]));
  const host = new Map();
  for (const [name, testCase] of all) {
    makeFolder(testCase, sources, path.join(casesDir, name));
    host.set(name, hostRun(opts.kvnx, testCase, path.join(casesDir, name)));
  }
  const log = [];
  const server = await startServer(path.resolve(opts.web), casesDir, log);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = path.join(opts.out, 'profile');
  const browser = makeBrowser ? makeBrowser(profile) : new Chromium(opts.chromium, profile);
  try {
    const page = await browser.open();
    page.requests = page.requests || [];
    // One run of the page against the host's run of the case `name`; and
    // nothing asked of anywhere but the page's own server.
    const check = (label, name, outcome) => {
      failures.push(...differences(label, host.get(name), asRun(outcome)));
      for (const url of page.requests)
        if (!url.startsWith(origin + '/') && !url.startsWith('blob:' + origin + '/'))
          failures.push(`${label}: the page asked for ${url}`);
      console.log(`${label}: ${outcome.status || outcome.state}`);
    };
    // The case's page, its controls as the case sets them, its files picked.
    const pickCase = async (name, files) => {
      const testCase = all.get(name);
      await page.navigate(`${origin}/case/${name}/index.html`);
      await setControls(page, testCase);
      const names = files || Object.keys(testCase.files);
      await page.pickFiles('#files', names.map((f) => path.resolve(casesDir, name, f)));
    };
    await body({page, browser, origin, all, host, casesDir, log, check, pickCase});
    if (page.console.some((line) => line.startsWith('exception')))
      failures.push('the page threw: ' + page.console.join('; '));
  } finally {
    await browser.close();
    server.close();
  }
}

// The cells of the page's table of figures, a row at a time, head and
// total included.
const shownTable = `[...document.querySelectorAll('#report-table tr')]
  .map((tr) => [...tr.cells].map((cell) => cell.textContent))`;

// The cells that table must hold for kvnx-report's `json` and `table` (its
// total's words) of the same programs: the program's name first, then the
// figures, an error's message in place of them, the page's box named
// where kvnx-report names its switch.
function wantedTable(json, table) {
  const report = JSON.parse(json);
  const figures = ['exe_bytes_saved', 'entries', 'duplicates', 'table_bytes',
                   'packed_table_bytes', 'load_size'];
  const overlay = {behind_manager: 'manager', overlay_area: 'overlay'};
  const number = (n) => n.toLocaleString('en-US');
  const rows = [['Program', 'Bytes saved', 'Entries', 'Duplicates', 'Table bytes',
                 'Packed bytes', 'Load size', 'Overlay']];
  for (const row of report.programs)
    rows.push(row.status === 'ok'
      ? [row.path, ...figures.map((key) => number(row[key])), overlay[row.startup_code] || 'no']
      : [row.path, 'error: ' + row.message.replace(/unpack it first, or leave out --no-unpack$/,
                                                    'tick "unpack LZEXE" to read the program inside')]);
  const total = /total: .*$/.exec(table.trimEnd().split('\n').pop())[0];
  rows.push([total, ...figures.map((key) => key in report.total ? number(report.total[key]) : ''), '']);
  return rows;
}

// The table's cells against kvnx-report's; returns what differs.
function tableDifferences(label, shown, wanted) {
  const failures = [];
  const lines = (rows) => rows.map((row) => row.join(' | ')).join('\n');
  if (lines(shown) !== lines(wanted))
    failures.push(`${label}: the page's table differs from kvnx-report's\n--- kvnx-report\n` +
                  `${lines(wanted)}\n--- page\n${lines(shown)}`);
  return failures;
}

// Nothing wider than a phone's screen but what scrolls in a frame of its own.
const widest = `(() => {
  const wide = [...document.querySelectorAll('body *')].filter((element) => {
    if (element.closest('.screen-frame, .for-screen-readers'))
      return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && (box.right > innerWidth + 0.5 || box.left < -0.5);
  }).map((element) => element.id || element.tagName);
  return {wide, page: document.documentElement.scrollWidth, width: innerWidth};
})()`;

module.exports = {startServer, pageOutcome, asRun, setControls, controlOf, withPage, types,
                  shownTable, wantedTable, tableDifferences, widest};
