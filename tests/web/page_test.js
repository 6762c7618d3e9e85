'use strict';
// The page in a real headless browser (Debian's Chromium), served from a
// loopback HTTP server that this test starts: runs by ?program=, by the
// file picker and by a dropped folder give the screen text, return code
// and message line of the host build; names that are not plain file names
// of the page's folder are refused without a request; nothing is fetched
// from anywhere else. Leaves screenshots of finished runs in the output
// folder.
const fs = require('fs');
const path = require('path');
const {options, runTest} = require('./host_runs.js');
const {pageOutcome, setControls, withPage} = require('./page_support.js');

const opts = options(process.argv.slice(2));

const refusedNames = ['../index.html', 'sub/SCCV.EXE', '..', '.', '',
                      'http://example.com/SCCV.EXE', '//example.com/x', 'C:\\SCCV.EXE',
                      'SCCV.EXE?x=1', 'SCCV.EXE#top'];

runTest((failures) => withPage(opts, failures, async (ctx) => {
  const {page, origin, all, casesDir, log, check, pickCase} = ctx;

  // By address: the program, and the overlay files as DOS opens them.
  const asked = {};
  for (const name of ['sccv', 'serie900', 'sccv-cut-short', 'not-a-program', 'missing',
                      'overlays', 'overlay-missing', 'overlay-odd-name',
                      'sccv-lower-case', 'sccv-lower-case-file', 'overlays-lower-case']) {
    if (!all.has(name))
      continue;
    const tail = all.get(name).tail;
    const query = `program=${encodeURIComponent(tail)}`;
    log.length = 0;
    await page.navigate(`${origin}/case/${name}/index.html?${query}`);
    check(`?program= ${name}`, name, await pageOutcome(page));
    asked[name] = log.map((p) => path.basename(p));
    if (await page.evaluate('tones.context !== null'))
      failures.push(`?program= ${name}: sound was set up before the user did anything`);
  }
  const expectAsked = (name, file, wanted) => {
    if (asked[name] && asked[name].includes(file) !== wanted)
      failures.push(`?program= ${name}: ${file} was ${wanted ? 'not ' : ''}asked for`);
  };
  expectAsked('overlays', 'OVLPROG1.OVL', true);
  expectAsked('overlays', 'OVLPROG2.OVL', true);
  expectAsked('overlay-missing', 'MISSING.OVL', true);
  // A folder of lower-case names: the program as given, its overlay files
  // in the same letter case first.
  expectAsked('sccv-lower-case-file', 'sccv.exe', true);
  expectAsked('sccv-lower-case', 'SCCV.EXE', true);
  expectAsked('overlays-lower-case', 'ovlprog1.ovl', true);
  expectAsked('overlays-lower-case', 'ovlprog2.ovl', true);
  expectAsked('overlays-lower-case', 'OVLPROG1.OVL', false);
  for (const file of asked['overlay-odd-name'] || [])
    if (!['index.html', 'style.css', 'names.js', 'page.js', 'worker.js', 'kvnx.js',
          'kvnx.wasm', 'ODDOVL.EXE', 'favicon.svg'].includes(file))
      failures.push(`?program= overlay-odd-name: the server was asked for ${file}`);

  // By the file picker, with the controls set first.
  for (const name of ['serie900-d', 'sccv-d-day-first', 'sccv-mono', 'not-a-program']) {
    if (!all.has(name))
      continue;
    await pickCase(name);
    check(`picked ${name}`, name, await pageOutcome(page));
    if (name === 'serie900-d')
      await page.screenshot(path.join(opts.out, 'page.png'));
    if (name === 'sccv-mono')
      await page.screenshot(path.join(opts.out, 'page-mono.png'));
  }

  // A module that does not load: the page says so and shows no outcome.
  await page.navigate(`${origin}/case/no-module/index.html?program=SCCV.EXE`);
  const broken = await pageOutcome(page);
  if (broken.state !== 'failed' || !broken.message.startsWith('The run stopped') ||
      broken.status)
    failures.push(`no module: ${JSON.stringify(broken)}`);
  console.log(`no module: ${broken.message}`);
  page.console.length = 0; // the failed load is logged, as it should be

  // A second choice while a run goes on: the first run is dropped, the
  // second one shows. While it runs, the page draws the panel live.
  if (all.has('sccv') && all.has('not-a-program')) {
    await page.navigate(`${origin}/case/sccv/index.html`);
    await page.pickFiles('#files', [path.resolve(casesDir, 'sccv', 'SCCV.EXE')]);
    await page.waitFor(`document.body.dataset.state === 'running' &&
      document.getElementById('screen').textContent.includes('K o r v a n e x')`);
    await page.pickFiles('#files', [path.resolve(casesDir, 'not-a-program', 'NOTES.EXE')]);
    check('picked again while running', 'not-a-program', await pageOutcome(page));
  }

  // Tones once the user has touched the page: the speaker's changes are
  // placed on a running audio clock.
  if (all.has('sccv')) {
    await page.navigate(`${origin}/case/sccv/index.html`);
    await page.click();
    await page.pickFiles('#files', [path.resolve(casesDir, 'sccv', 'SCCV.EXE')]);
    await pageOutcome(page);
    const sound = await page.evaluate('({state: tones.context && tones.context.state, placed: tones.placed})');
    if (sound.state !== 'running' || sound.placed < 2)
      failures.push(`tones after a click: ${JSON.stringify(sound)}`);
    console.log(`tones after a click: ${sound.placed} changes placed`);
  }

  // The country control's default, from the browser's language.
  const countries = {'en-US': '0/:', 'de-DE': '1.:', 'sv-SE': '2-:', 'en-GB': '1/:',
                     'fi-FI': '1..', 'ja-JP': '2/:'};
  const got = await page.evaluate(
    `${JSON.stringify(Object.keys(countries))}.map(countryOfLanguage)`);
  Object.keys(countries).forEach((language, i) => {
    if (got[i] !== countries[language])
      failures.push(`the country of ${language} is ${got[i]}, not ${countries[language]}`);
  });
  if (await page.evaluate(`document.getElementById('country').value`) !== '0/:')
    failures.push('the country control does not follow the browser\'s language');

  // A folder dropped on the page: its files beside the program.
  if (all.has('serie900-d')) {
    await page.navigate(`${origin}/case/serie900-d/index.html`);
    await setControls(page, all.get('serie900-d'));
    await page.dropFiles('#drop', [path.resolve(casesDir, 'serie900-d')]);
    check('dropped folder serie900-d', 'serie900-d', await pageOutcome(page));
    // The same files one level down in the folder dropped.
    const nested = path.join(casesDir, 'nested');
    fs.rmSync(nested, {recursive: true, force: true});
    fs.mkdirSync(path.join(nested, 'G900'), {recursive: true});
    for (const name of fs.readdirSync(path.join(casesDir, 'serie900-d')))
      fs.copyFileSync(path.join(casesDir, 'serie900-d', name), path.join(nested, 'G900', name));
    await page.navigate(`${origin}/case/serie900-d/index.html`);
    await setControls(page, all.get('serie900-d'));
    await page.dropFiles('#drop', [nested]);
    check('dropped folder nested/G900', 'serie900-d', await pageOutcome(page));
  }

  // Names that are not a plain file name of the folder: refused, and
  // nothing but the page itself asked of the server.
  for (const name of refusedNames) {
    log.length = 0;
    await page.navigate(`${origin}/case/missing/index.html?program=${encodeURIComponent(name)}`);
    const outcome = await pageOutcome(page);
    if (outcome.state !== 'refused' || !/refused/.test(outcome.message) || outcome.status)
      failures.push(`?program=${name}: not refused: ${JSON.stringify(outcome)}`);
    const pageFiles = ['index.html', 'style.css', 'names.js', 'page.js', 'favicon.svg'];
    for (const asked of log)
      if (!pageFiles.includes(path.basename(asked)))
        failures.push(`?program=${name}: the server was asked for ${asked}`);
  }
  console.log(`refused ${refusedNames.length} names`);
}));
