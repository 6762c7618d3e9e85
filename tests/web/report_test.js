'use strict';
// kvnx-report in the page, in headless Chromium: three programs picked at
// once give kvnx-report's own table of them, and a click on a row shows
// that program's panel as kvnx shows it; the report and the screen
// download as kvnx-report and kvnx write them.
const fs = require('fs');
const path = require('path');
const {differences, hostRun, options, reportRun, runTest} = require('./host_runs.js');
const {asRun, pageOutcome, withPage, shownTable, wantedTable, tableDifferences} =
  require('./page_support.js');

const opts = options(process.argv.slice(2));

// The page's table holds kvnx-report's figures, the program's name first;
// a row shows its program's panel and is marked, a heading sorts the rows
// by its column, and a screen reader hears each cell with its column's
// heading. The module is fetched once for the three workers.
async function tableCase({page, casesDir, log, check, pickCase}, failures) {
  const folder = path.join(casesDir, 'three');
  const programs = ['KVNXDEMO.EXE', 'MISSOVL.EXE', 'OVLPROG.EXE'];
  log.length = 0;
  await pickCase('three');
  check('three programs, the first one', 'three', await pageOutcome(page));
  await page.waitFor(`document.getElementById('report').dataset.state === 'ready'`);
  await page.waitFor(`document.getElementById('pack').dataset.state !== 'working'`);
  // The run's, the report's and the pack's workers share one module.
  const modules = log.filter((asked) => asked.endsWith('/kvnx.wasm')).length;
  if (modules !== 1)
    failures.push(`the module was fetched ${modules} times for the three workers`);
  const wanted = wantedTable(reportRun(opts.report, folder, ['--json'], programs),
                             reportRun(opts.report, folder, [], programs));
  failures.push(...tableDifferences('three programs', await page.evaluate(shownTable), wanted));
  await page.screenshot(path.join(opts.out, 'page-table.png'));
  const rowOf = (program) => `#report-table tbody tr[data-program="${program}"] button`;
  for (const program of ['OVLPROG.EXE', 'MISSOVL.EXE']) {
    await page.click(rowOf(program));
    failures.push(...differences(`the row of ${program}`, hostRun(opts.kvnx, {tail: program}, folder),
                                 asRun(await pageOutcome(page))));
    const current = await page.evaluate(
      `[...document.querySelectorAll('#report-table [aria-current="true"]')].map((r) => r.dataset.program)`);
    if (current.join() !== program)
      failures.push(`after a click on ${program} the rows marked are ${current}`);
    failures.push(...tableDifferences(`after a click on ${program}`,
                                      await page.evaluate(shownTable), wanted));
  }
  // The ended run told in a live region, with the report box's bytes.
  await page.click(rowOf('OVLPROG.EXE'));
  await pageOutcome(page);
  const told = await page.evaluate(`(() => { const live = document.getElementById('result-summary');
    return {live: live.getAttribute('aria-live'), text: live.textContent}; })()`);
  const saved = wanted.find((row) => row[0] === 'OVLPROG.EXE')[1];
  if (told.live !== 'polite' || !told.text.startsWith('OVLPROG.EXE ended.') ||
      !told.text.includes(`${saved} byte${saved === '1' ? '' : 's'} saved in the file`))
    failures.push(`what a screen reader is told when the run ends: ${JSON.stringify(told)}`);
  // Sorted by the entries, most first; again, fewest first; the errors last.
  const byEntries = (descending) => {
    const ok = wanted.slice(1, -1).filter((row) => row.length > 2);
    const entries = (row) => Number(row[2].replace(/,/g, ''));
    ok.sort((a, b) => descending ? entries(b) - entries(a) : entries(a) - entries(b));
    return [...ok, ...wanted.slice(1, -1).filter((row) => row.length <= 2)].map((row) => row[0]);
  };
  for (const descending of [true, false]) {
    await page.click('#report-table button[data-sort="entries"]');
    const order = await page.evaluate(
      `[...document.querySelectorAll('#report-table tbody tr')].map((tr) => tr.dataset.program)`);
    const sort = await page.evaluate(
      `document.querySelector('#report-table button[data-sort="entries"]').parentElement.getAttribute('aria-sort')`);
    if (order.join() !== byEntries(descending).join() ||
        sort !== (descending ? 'descending' : 'ascending'))
      failures.push(`sorted by entries (${sort}): ${order.join(', ')}`);
  }
  // The headings in the accessibility tree, as column headers of a table.
  await page.send('Accessibility.enable');
  const {nodes} = await page.send('Accessibility.getFullAXTree');
  const headers = nodes.filter((node) => !node.ignored && node.role &&
                                        node.role.value === 'columnheader')
    .map((node) => node.name && node.name.value);
  if (!nodes.some((node) => node.role && node.role.value === 'table') ||
      headers.join() !== wanted[0].join())
    failures.push(`the table's column headers, as a screen reader has them: ${headers.join(', ')}`);
  console.log(`the table of ${programs.join(', ')}: ${failures.length ? 'differs' : 'as kvnx-report'}`);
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
