'use strict';
// kvnx-report in the page, in headless Chromium: three programs picked at
// once give kvnx-report's own table of them, and a click on a row shows
// that program's panel as kvnx shows it.
const path = require('path');
const {differences, hostRun, options, reportRun, runTest} = require('./host_runs.js');
const {asRun, pageOutcome, withPage} = require('./page_support.js');

const opts = options(process.argv.slice(2));

const tableText = `[...document.getElementById('report-table').children]
  .map((line) => line.textContent + '\\n').join('')`;

async function tableCase({page, casesDir, check, pickCase}, failures) {
  const folder = path.join(casesDir, 'three');
  const programs = ['KVNXDEMO.EXE', 'MISSOVL.EXE', 'OVLPROG.EXE'];
  await pickCase('three');
  check('three programs, the first one', 'three', await pageOutcome(page));
  await page.waitFor(`document.getElementById('report').dataset.state === 'ready'`);
  const shown = await page.evaluate(tableText);
  const wanted = reportRun(opts.report, folder, [], programs);
  if (shown !== wanted)
    failures.push(`the page's table differs from kvnx-report's\n--- kvnx-report\n${wanted}` +
                  `--- page\n${shown}`);
  await page.screenshot(path.join(opts.out, 'page-table.png'));
  // A row shows its program's panel; the table stays as it is.
  for (const program of ['OVLPROG.EXE', 'MISSOVL.EXE']) {
    await page.evaluate(
      `document.querySelector('#report-table .row[data-program="${program}"]').click()`);
    failures.push(...differences(`the row of ${program}`, hostRun(opts.kvnx, {tail: program}, folder),
                                 asRun(await pageOutcome(page))));
    const current = await page.evaluate(
      `document.querySelector('#report-table [aria-current="true"]').dataset.program`);
    if (current !== program)
      failures.push(`after a click on ${program} the row marked is ${current}`);
    if (await page.evaluate(tableText) !== wanted)
      failures.push(`a click on ${program} changed the table`);
  }
  console.log(`the table of ${programs.join(', ')}: ${shown === wanted ? 'as kvnx-report' : 'differs'}`);
}

runTest((failures) => withPage(opts, failures, async (ctx) => {
  await tableCase(ctx, failures);
}));
