'use strict';
// A folder of programs dropped on the page, in headless Chromium: programs
// of the same name at several depths and a stray overlay file nearer the
// top than a program's own, taken as kvnx-report takes the folder (the
// same rows in the same order, the same JSON) and each program run and
// packed with the files of its own folder, as kvnx and kvnx-pack do there.
// Then a name of the page's folder in lower case, through the panel, the
// report and the pack. The real programs come from ../shared/corpus;
// where it is absent the tree is made of the made programs alone.
const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');
const {differences, hostRun, options, reportRun, runTest} = require('./host_runs.js');
const {asRun, pageOutcome, withPage, shownTable, wantedTable, tableDifferences, widest} =
  require('./page_support.js');

const opts = options(process.argv.slice(2));

// The tree, under `root`: its files and where each comes from.
function makeTree(root, made, corpus) {
  const files = {
    'KVNXDEMO.EXE': path.join(opts.web, 'KVNXDEMO.EXE'),
    'OVLPROG1.OVL': null, // stray, nearer the top than any OVLPROG.EXE
    'a/OVLPROG.EXE': 'OVLPROG.EXE', 'a/OVLPROG1.OVL': 'OVLPROG1.OVL',
    'a/OVLPROG2.OVL': 'OVLPROG2.OVL',
    'a/b/OVLPROG.EXE': 'OVLPROG.EXE', 'a/b/OVLPROG1.OVL': 'OVLPROG1.OVL',
    'a/b/OVLPROG2.OVL': 'OVLPROG2.OVL',
    'c/OVLPROG.EXE': 'OVLPROG.EXE', // its overlay files are elsewhere only
    'c/MISSOVL.EXE': 'MISSOVL.EXE',
    'notes/OVLPROG1.OVL': null, // in a folder without a program: never read
  };
  if (corpus) {
    for (const name of fs.readdirSync(path.join(corpus, 'G900'))) {
      files['G900/' + name] = path.join(corpus, 'G900', name);
      files['x/G900/' + name] = path.join(corpus, 'G900', name);
    }
    files['G91CADA.OVL'] = null;
    files['lz/MC3ETQ.EXE'] = path.join(corpus, 'MC3ETQ', 'MC3ETQ.EXE');
    files['SCCV.EXE'] = path.join(corpus, 'SCCV.EXE');
    const aviso = path.join(corpus, '..', 'near-misses', 'AVISO.EXE');
    if (fs.existsSync(aviso))
      files['b/AVISO.EXE'] = aviso;
  }
  fs.rmSync(root, {recursive: true, force: true});
  for (const [name, from] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), {recursive: true});
    const bytes = from === null ? Buffer.alloc(700, 'stray')
      : fs.readFileSync(path.isAbsolute(from) ? from : path.join(made, from));
    fs.writeFileSync(path.join(root, name), bytes);
  }
}

// kvnx-pack on `program` of `folder`, written as `written`: its JSON and
// the files it wrote.
function packRun(folder, program, written, label) {
  const out = path.join(opts.out, 'kvnx-pack', label);
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  const run = spawnSync(path.resolve(opts.pack), ['--json', '-o', path.join(out, written), program],
                        {cwd: folder, encoding: 'utf8', timeout: 60000});
  if (run.error || run.status > 1)
    throw new Error(`kvnx-pack ${program}: ${run.error ? run.error.message : run.stderr}`);
  return {json: JSON.parse(run.stdout), written: Object.fromEntries(fs.readdirSync(out).map(
    (name) => [name, fs.readFileSync(path.join(out, name))]))};
}

async function packShown(page) {
  await page.waitFor(`!['working', undefined].includes(document.getElementById('pack').dataset.state)`,
                     60000);
  return page.evaluate(`({state: document.getElementById('pack').dataset.state,
    outcome: document.getElementById('pack-outcome').textContent,
    links: [...document.querySelectorAll('#pack-downloads a')].map((a) => ({
      file: a.dataset.file, download: a.getAttribute('download')}))})`);
}

// The page's pack of the program shown against kvnx-pack's: the same
// refusal, or the same files with the same bytes.
async function comparePack(page, label, wanted, downloads) {
  const shown = await packShown(page);
  if (wanted.json.status === 'refused') {
    if (shown.state !== 'refused' || !shown.outcome.includes(wanted.json.message))
      return [`${label}: kvnx-pack refuses it (${wanted.json.message}), the page: ${shown.outcome}`];
    return [];
  }
  const failures = [];
  const offered = shown.links.map((link) => link.download).sort().join();
  if (offered !== Object.keys(wanted.written).sort().join())
    failures.push(`${label}: the page offers ${offered}, kvnx-pack writes ` +
                  Object.keys(wanted.written).sort().join());
  for (const link of shown.links) {
    const got = await page.download(`#pack-downloads a[data-file="${link.file}"]`, downloads);
    if (!wanted.written[got.name] || !got.bytes.equals(wanted.written[got.name]))
      failures.push(`${label}: ${got.name} is not what kvnx-pack writes`);
  }
  return failures;
}

const reportReady = `document.getElementById('report').dataset.state === 'ready'`;

// The page's report download against kvnx-report's JSON with `flags`.
async function compareJson(page, label, folder, flags, names, downloads) {
  const got = await page.download('#download-report', downloads);
  const wanted = reportRun(opts.report, folder, ['--json', '--symbols', ...flags], names);
  if (got.bytes.toString('utf8') !== wanted)
    return [`${label}: the JSON is not kvnx-report's\n--- kvnx-report\n${wanted}--- page\n${got.bytes}`];
  return [];
}

async function treeCase({page, origin}, failures, downloads) {
  const corpus = fs.existsSync(path.join(opts.corpus, 'G900')) ? opts.corpus : null;
  if (!corpus)
    console.log('note: no corpus: the tree holds the made programs only');
  const parent = path.join(opts.out, 'tree-parent');
  makeTree(path.join(parent, 'tree'), path.join(opts.out, 'made'), corpus);
  await page.navigate(`${origin}/case/demo/index.html`);
  // The files handed to the report's worker, by their paths.
  await page.evaluate(`window.reportRead = new Set();
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message.type === 'report')
        message.files.forEach((file) => reportRead.add(file.name));
      return post.call(this, message, ...rest);
    }`);
  await page.dropFiles('#drop', [path.join(parent, 'tree')]);
  await page.waitFor(reportReady, 60000);
  const first = await pageOutcome(page);
  const read = await page.evaluate(`[...reportRead]`);
  if (!read.includes('tree/a/OVLPROG1.OVL') || read.some((name) => name.startsWith('tree/notes/')))
    failures.push(`the report read ${read.join(', ')}`);

  // The rows, their order and the JSON, as `kvnx-report --no-unpack tree`:
  // the unpack box is not ticked.
  const json = reportRun(opts.report, parent, ['--json', '--no-unpack'], ['tree']);
  const rows = JSON.parse(json).programs;
  failures.push(...tableDifferences('the tree', await page.evaluate(shownTable),
    wantedTable(json, reportRun(opts.report, parent, ['--no-unpack'], ['tree']))));
  failures.push(...await compareJson(page, 'the tree', parent, ['--no-unpack'], ['tree'], downloads));
  const choices = await page.evaluate(
    `[...document.getElementById('program').options].map((o) => o.value)`);
  if (choices.join() !== rows.map((row) => row.path).join())
    failures.push(`the programs offered: ${choices.join(', ')}`);

  // The first program shown is the first whose table the report read.
  const firstOk = rows.find((row) => row.status === 'ok').path;
  const shown = await page.evaluate(`document.getElementById('program').value`);
  const inFolder = (program) => path.join(parent, path.dirname(program));
  if (shown !== firstOk)
    failures.push(`the first program shown is ${shown}, not ${firstOk}`);
  failures.push(...differences(`the first program, ${shown}`,
    hostRun(opts.kvnx, {tail: path.basename(shown)}, inFolder(shown)), asRun(first)));

  // Each program with its own folder's files: the repeat below, the one
  // whose overlay files are elsewhere, and the overlaid real program.
  const runs = ['tree/a/b/OVLPROG.EXE', 'tree/c/OVLPROG.EXE', 'tree/a/OVLPROG.EXE'];
  if (corpus)
    runs.push('tree/G900/SERIE900.EXE');
  for (const program of runs) {
    await page.click(`#report-table tbody tr[data-program="${program}"] button`);
    const folder = inFolder(program);
    const name = path.basename(program);
    failures.push(...differences(program, hostRun(opts.kvnx, {tail: name}, folder),
                                 asRun(await pageOutcome(page))));
    failures.push(...await comparePack(page, program, packRun(folder, name, name,
                                                              program.replace(/\//g, '-')),
                                       downloads));
  }

  // A laptop's and a tablet's width, every column shown and the last
  // program's packed files offered: nothing wider than the window.
  for (const width of [1280, 768]) {
    await page.viewport({width, height: 800});
    const shown = await page.evaluate(widest);
    if (shown.wide.length || shown.page > shown.width)
      failures.push(`at ${width} px: ${JSON.stringify(shown)}`);
    await page.evaluate(`document.getElementById('report-table').scrollIntoView()`);
    await page.screenshot(path.join(opts.out, `tree-${width}.png`));
  }

  // A phone's width: nothing wider than the screen, the table's name and
  // bytes saved only.
  await page.viewport({width: 390, height: 844, scale: 3, mobile: true});
  await new Promise((resolve) => setTimeout(resolve, 300));
  const phone = await page.evaluate(widest);
  const columns = await page.evaluate(`[...document.querySelectorAll('#report-table thead th')]
    .filter((th) => th.getBoundingClientRect().width > 0).map((th) => th.textContent)`);
  if (phone.wide.length || phone.page > phone.width || columns.join() !== 'Program,Bytes saved')
    failures.push(`at 390 px: ${JSON.stringify(phone)}, the table's columns ${columns.join(', ')}`);
  await page.evaluate(`document.getElementById('report-table').scrollIntoView()`);
  await page.screenshot(path.join(opts.out, 'tree-phone.png'));
  await page.viewport(null);

  // The one unpack box: ticked, the report is kvnx-report's own, which
  // unpacks.
  await page.click('#unpack-run');
  await page.waitFor(`document.getElementById('report').dataset.state === 'working'`).catch(() => {});
  await page.waitFor(reportReady, 60000);
  failures.push(...await compareJson(page, 'the tree unpacked', parent, [], ['tree'], downloads));
  await page.evaluate(`document.getElementById('unpack-run').checked = false`);
  console.log(`the tree: ${rows.length} programs, the first shown ${shown}`);
}

// Files the browser cannot read once taken (their reads rejected, as for a
// file removed since): a program among them gets kvnx-report's row for a
// file it cannot read, the others their own rows, and its panel and pack
// say that it cannot be read. kvnx-report is run on the same tree with
// these files as links to nothing, whose rows it words by the error.
async function unreadableCase({page, origin}, failures, downloads) {
  const made = path.join(opts.out, 'made');
  const parent = path.join(opts.out, 'unreadable');
  const files = {'a/OVLPROG.EXE': 'OVLPROG.EXE', 'a/OVLPROG1.OVL': 'OVLPROG1.OVL',
                 'a/OVLPROG2.OVL': 'OVLPROG2.OVL', 'b/BROKEN.EXE': 'OVLPROG.EXE',
                 'c/OVLPROG.EXE': 'OVLPROG.EXE', 'c/OVLPROG1.OVL': 'OVLPROG1.OVL',
                 'c/OVLPROG2.OVL': 'OVLPROG2.OVL', 'MISSOVL.EXE': 'MISSOVL.EXE'};
  const unreadable = ['b/BROKEN.EXE', 'c/OVLPROG2.OVL'];
  const marked = new Date('2001-02-03T04:05:06Z'); // the reads of these files fail
  fs.rmSync(parent, {recursive: true, force: true});
  for (const [tree, asLinks] of [['tree', false], ['links', true]])
    for (const [name, from] of Object.entries(files)) {
      const file = path.join(parent, tree, name);
      fs.mkdirSync(path.dirname(file), {recursive: true});
      if (asLinks && unreadable.includes(name))
        fs.symlinkSync('gone', file);
      else
        fs.copyFileSync(path.join(made, from), file);
      if (unreadable.includes(name) && !asLinks)
        fs.utimesSync(file, marked, marked);
    }
  await page.navigate(`${origin}/case/demo/index.html`);
  await page.evaluate(`const read = Blob.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () {
      return this.lastModified === ${marked.getTime()}
        ? Promise.reject(new DOMException('gone', 'NotFoundError')) : read.call(this);
    }`);
  await page.dropFiles('#drop', [path.join(parent, 'tree')]);
  await page.waitFor(reportReady, 60000);
  // kvnx-report's rows, a file it cannot read worded as the page words it.
  const asPage = (text) => text.replace(/cannot (open|follow the link): No such file or directory/g,
                                        'cannot read the file').replace(/links\//g, 'tree/');
  const json = asPage(reportRun(opts.report, parent, ['--json', '--no-unpack'], ['links']));
  const reason = JSON.parse(json).programs.find((row) => row.path === 'tree/b/BROKEN.EXE');
  if (!reason || reason.reason !== 'unreadable')
    failures.push(`kvnx-report on a link to nothing: ${JSON.stringify(reason)}`);
  failures.push(...tableDifferences('files that cannot be read', await page.evaluate(shownTable),
    wantedTable(json, asPage(reportRun(opts.report, parent, ['--no-unpack'], ['links'])))));
  const got = (await page.download('#download-report', downloads)).bytes.toString('utf8');
  const wanted = asPage(reportRun(opts.report, parent, ['--json', '--symbols', '--no-unpack'],
                                  ['links']));
  if (got !== wanted)
    failures.push(`files that cannot be read: the JSON is not kvnx-report's\n--- kvnx-report\n` +
                  `${wanted}--- page\n${got}`);
  // The panel and the pack of the program that cannot be read.
  await page.click(`#report-table tbody tr[data-program="tree/b/BROKEN.EXE"] button`);
  const shown = await pageOutcome(page);
  const pack = await packShown(page);
  if (shown.status !== 'not run' || !shown.message.startsWith('BROKEN.EXE cannot be read') ||
      !pack.outcome.startsWith('Packing stopped: BROKEN.EXE cannot be read'))
    failures.push(`BROKEN.EXE's panel: ${JSON.stringify(shown)}, its pack: ${pack.outcome}`);
  // A program whose overlay file cannot be read runs and is refused
  // without it, as kvnx and kvnx-pack do where it cannot be opened; both
  // name the file.
  await page.click(`#report-table tbody tr[data-program="tree/c/OVLPROG.EXE"] button`);
  const run = await pageOutcome(page);
  const refused = await packShown(page);
  const note = 'OVLPROG2.OVL cannot be read';
  const host = hostRun(opts.kvnx, {tail: 'OVLPROG.EXE'}, path.join(parent, 'links', 'c'));
  if (run.text !== host.text || !run.message.startsWith(note) || refused.state !== 'refused' ||
      !refused.outcome.includes(note))
    failures.push(`c/OVLPROG.EXE's panel: ${JSON.stringify(run)}, its pack: ${refused.outcome}`);
  console.log(`files that cannot be read: ${reason && reason.reason}; the panels: ${shown.message} / ${run.message} (${run.text.length} characters) / ${refused.outcome}`);
}

// A name of the page's folder in lower case, the file stored in capitals
// or in lower case: the report and the pack find it as the panel does.
async function lowerCaseCase({page, origin, all, casesDir}, failures, downloads) {
  const named = [['overlays-lower-case', 'ovlprog.exe', 'ovlprog.exe']];
  if (all.has('sccv-lower-case'))
    named.push(['sccv-lower-case', 'sccv.exe', 'SCCV.EXE'],
               ['sccv-lower-case-file', 'sccv.exe', 'sccv.exe']);
  for (const [name, given, stored] of named) {
    const folder = path.join(casesDir, name);
    await page.navigate(`${origin}/case/${name}/index.html?program=${given}`);
    failures.push(...differences(`?program=${given}`, hostRun(opts.kvnx, {tail: given}, folder),
                                 asRun(await pageOutcome(page))));
    await page.waitFor(reportReady, 60000);
    const got = JSON.parse((await page.download('#download-report', downloads)).bytes);
    const wanted = JSON.parse(reportRun(opts.report, folder, ['--json', '--symbols'], [stored]));
    wanted.programs[0].path = given;
    if (JSON.stringify(got) !== JSON.stringify(wanted))
      failures.push(`?program=${given}: the report ${JSON.stringify(got.programs[0])}, ` +
                    `kvnx-report on ${stored}: ${JSON.stringify(wanted.programs[0])}`);
    failures.push(...await comparePack(page, `?program=${given}`,
                                       packRun(folder, stored, given, name), downloads));
    console.log(`?program=${given} (${stored}): ${got.programs[0].status}`);
  }
}

runTest((failures) => withPage(opts, failures, async (ctx) => {
  const downloads = path.join(opts.out, 'downloads');
  fs.rmSync(downloads, {recursive: true, force: true});
  await ctx.page.allowDownloads(downloads);
  await treeCase(ctx, failures, downloads);
  await unreadableCase(ctx, failures, downloads);
  await lowerCaseCase(ctx, failures, downloads);
}));
