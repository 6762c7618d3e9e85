'use strict';
// The page's main walk in headless Firefox ESR, as in Chromium: the demo,
// one program picked with its overlay files, a folder of programs (kvnx-
// report's table of it), and a download (kvnx-report's JSON, byte
// for byte), each run as the host's kvnx shows it.
const fs = require('fs');
const path = require('path');
const {Firefox} = require('./firefox.js');
const {options, reportRun, runTest} = require('./host_runs.js');
const {pageOutcome, withPage, shownTable, wantedTable, tableDifferences} =
  require('./page_support.js');

const opts = options(process.argv.slice(2));

const reportReady = `document.getElementById('report').dataset.state === 'ready'`;

async function walk({page, origin, casesDir, check, pickCase}, failures) {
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
}

runTest((failures) => withPage(opts, failures, (ctx) => walk(ctx, failures),
                               (profile) => new Firefox(opts.firefox, profile)));
