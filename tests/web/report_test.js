'use strict';
// kvnx-report in the page, in headless Chromium: three programs picked at
// once give kvnx-report's own table of them, and a click on a row shows
// that program's panel as kvnx shows it; the report and the screen
// download as kvnx-report and kvnx write them.
const fs = require('fs');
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

// Each download is an <a download> of bytes made in the page: the report
// as kvnx-report's JSON (with the entries that repeat), the screen as the
// host's text screen prints it.
async function downloadsCase({page, origin, casesDir, host, check, pickCase}, failures) {
  const downloads = path.join(opts.out, 'downloads');
  fs.rmSync(downloads, {recursive: true, force: true});
  await page.allowDownloads(downloads);
  const wanted = [
    ['demo', ['KVNXDEMO.EXE'], 'KVNXDEMO-report.json', 'KVNXDEMO-screen.txt'],
    ['three', ['KVNXDEMO.EXE', 'MISSOVL.EXE', 'OVLPROG.EXE'], 'kvnx-report.json',
     'KVNXDEMO-screen.txt'],
  ];
  for (const [name, programs, reportName, screenName] of wanted) {
    if (name === 'demo')
      await page.navigate(`${origin}/case/demo/index.html?program=KVNXDEMO.EXE`);
    else
      await pickCase(name);
    check(`downloads of ${name}`, name, await pageOutcome(page));
    await page.waitFor(`document.getElementById('report').dataset.state === 'ready'`);
    const links = await page.evaluate(`[...document.querySelectorAll('#downloads a:not([hidden])')]
      .map((a) => ({tag: a.tagName, download: a.getAttribute('download'), href: a.href}))`);
    if (links.length < 2 || links.some((a) => a.tag !== 'A' || !a.download || !a.href.startsWith('blob:')))
      failures.push(`${name}: the downloads are not <a download> of the page's own bytes: ` +
                    JSON.stringify(links));
    const report = await page.download('#download-report', downloads);
    const json = reportRun(opts.report, path.join(casesDir, name), ['--json', '--symbols'], programs);
    if (report.name !== reportName || report.bytes.toString('utf8') !== json)
      failures.push(`${name}: the report downloaded as ${report.name} is not kvnx-report's JSON` +
                    `
--- kvnx-report
${json}--- page
${report.bytes}`);
    const screen = await page.download('#download-screen', downloads);
    if (screen.name !== screenName || screen.bytes.toString('utf8') !== host.get(name).text)
      failures.push(`${name}: the screen downloaded as ${screen.name} is not the host's text screen`);
    console.log(`downloads of ${name}: ${report.name}, ${screen.name}`);
  }
}

runTest((failures) => withPage(opts, failures, async (ctx) => {
  await tableCase(ctx, failures);
  await downloadsCase(ctx, failures);
}));
