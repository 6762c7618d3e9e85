'use strict';
// The page's main walk in headless Firefox ESR, as in Chromium: the demo,
// one program picked with its overlay files, a folder of programs (kvnx-
// report's table of it), and a download (kvnx-report's JSON, byte
// for byte), each run as the host's kvnx shows it.
const fs = require('fs');
const path = require('path');
const {Firefox} = require('./firefox.js');
const {options, reportRun, runTest} = require('./host_runs.js');
const {pageOutcome, withPage, shownTable, wantedTable, tableDifferences, widest} =
  require('./page_support.js');

const opts = options(process.argv.slice(2));

const reportReady = `document.getElementById('report').dataset.state === 'ready'`;

// At a laptop's and at a phone's width nothing is wider than the window
// (the panel scrolls in a frame of its own); a screenshot of each.
async function widths(page, label, pictures) {
  const failures = [];
  for (const [size, name] of [[{width: 1280, height: 800}, 'desktop'],
                              [{width: 390, height: 844}, 'phone']]) {
    await page.viewport(size);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const shown = await page.evaluate(widest);
    if (shown.wide.length || shown.page > shown.width)
      failures.push(`Firefox, ${label}, at ${size.width} px: ${JSON.stringify(shown)}`);
    const part = pictures === 'table' ? 'report-table' : 'pack';
    await page.evaluate(`document.getElementById('${part}').scrollIntoView()`);
    await page.screenshot(path.join(opts.out, `firefox-${pictures}-${name}.png`));
  }
  await page.viewport(null);
  return failures;
}

async function walk({page, origin, all, casesDir, check, pickCase}, failures) {
  await page.navigate(`${origin}/case/demo/index.html`);
  await page.click('#demo');
  check('Firefox: Try the demo', 'demo', await pageOutcome(page));

  await pickCase('overlays');
  check('Firefox: OVLPROG.EXE picked', 'overlays', await pageOutcome(page));

  // A folder: the programs of the case "three" one level down.
  const parent = path.join(opts.out, 'folder');
  fs.rmSync(parent, {recursive: true, force: true});
  fs.mkdirSync(path.join(parent, 'three'), {recursive: true});
  for (const name of fs.readdirSync(path.join(casesDir, 'three')))
    fs.copyFileSync(path.join(casesDir, 'three', name), path.join(parent, 'three', name));
  // BiDi picks files, not a folder: the files are picked, then handed to
  // the folder's input as a folder picker gives them, each with its path.
  await page.navigate(`${origin}/case/three/index.html`);
  await page.pickFiles('#files', fs.readdirSync(path.join(parent, 'three')).map(
    (name) => path.join(parent, 'three', name)));
  await page.evaluate(`(() => {
    const picked = new DataTransfer();
    for (const file of document.getElementById('files').files) {
      Object.defineProperty(file, 'webkitRelativePath', {value: 'three/' + file.name});
      picked.items.add(file);
    }
    const folder = document.getElementById('folder');
    folder.files = picked.files;
    folder.dispatchEvent(new Event('change'));
    return [...folder.files].map((file) => file.webkitRelativePath).join();
  })()`);
  await page.waitFor(reportReady, 60000);
  const outcome = await pageOutcome(page);
  const json = reportRun(opts.report, parent, ['--json', '--symbols', '--no-unpack'], ['three']);
  failures.push(...tableDifferences('Firefox: the folder', await page.evaluate(shownTable),
    wantedTable(json, reportRun(opts.report, parent, ['--no-unpack'], ['three']))));
  console.log(`Firefox: the folder three: ${outcome.status}`);

  const report = await page.download('#download-report');
  if (report.name !== 'kvnx-report.json' || !report.href.startsWith('blob:') ||
      report.bytes.toString('utf8') !== json)
    failures.push(`Firefox: the report downloaded as ${report.name} is not kvnx-report's JSON`);
  failures.push(...await widths(page, 'the folder\'s table', 'table'));

  // The most files the page offers at once: SERIE900.EXE's packed program
  // and five overlay files.
  if (!all.has('serie900'))
    return console.log('note: no corpus: the widths with packed files are left out');
  await pickCase('serie900');
  check('Firefox: SERIE900.EXE picked', 'serie900', await pageOutcome(page));
  await page.waitFor(`document.getElementById('pack').dataset.state === 'packed'`, 60000);
  failures.push(...await widths(page, 'SERIE900.EXE packed', 'packed'));
}

runTest((failures) => withPage(opts, failures, (ctx) => walk(ctx, failures),
                               (profile) => new Firefox(opts.firefox, profile)));
