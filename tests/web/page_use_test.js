'use strict';
// The page as a person first meets it, in headless Chromium: settings that
// say what is wrong with them.
const path = require('path');
const {inPageWords, options, runTest} = require('./host_runs.js');
const {pageOutcome, withPage} = require('./page_support.js');

const opts = options(process.argv.slice(2));

const readControl = (id) => `(() => {
  const control = document.getElementById(${JSON.stringify(id)});
  const note = document.getElementById(control.getAttribute('aria-describedby'));
  const box = note.getBoundingClientRect();
  return {invalid: control.getAttribute('aria-invalid'), note: note.textContent,
          shown: box.width > 0 && box.bottom <= innerHeight && box.right <= innerWidth,
          focused: document.activeElement === control};
})()`;

const setValue = (page, id, value) => page.evaluate(
  `document.getElementById(${JSON.stringify(id)}).value = ${JSON.stringify(value)}`);

// Enter in the field `id` after it is given `value`.
async function enterIn(page, id, value) {
  await setValue(page, id, value);
  await page.evaluate(`document.getElementById(${JSON.stringify(id)}).focus()`);
  await page.pressEnter();
  return pageOutcome(page);
}

// A value that is not valid marks its control, says beside it (in view on a
// laptop's screen, in the page's words, not the variable's) what it takes,
// and leaves the last good run shown. An empty field is the default, and
// Enter in a field runs.
async function settingsCases({page, check, pickCase}, failures) {
  await page.viewport({width: 1366, height: 768});
  await pickCase('overlays');
  const good = await pageOutcome(page);
  check('overlays before the settings', 'overlays', good);
  for (const [id, value] of [['dos-version', '3,30'], ['memory', '601'],
                             ['country', '3/:'], ['country', '1.:x']]) {
    const label = `${id} "${value}"`;
    const outcome = await enterIn(page, id, value);
    const control = await page.evaluate(readControl(id));
    // The last run's screen stays, not its exit line: this one did not run.
    if (outcome.state !== 'invalid' || outcome.text !== good.text || outcome.status !== 'not run')
      failures.push(`${label}: the last good run is not kept: ${JSON.stringify(outcome)}`);
    if (control.invalid !== 'true' || !control.shown || !control.focused ||
        !control.note.includes(`"${value}"`) || /KVNX_/.test(control.note))
      failures.push(`${label}: not marked as it should be: ${JSON.stringify(control)}`);
    console.log(`${label}: ${control.note}`);
    if (id === 'country')
      await page.screenshot(path.join(opts.out, 'page-invalid.png'));
    await setValue(page, id, id === 'dos-version' ? '3.30' : id === 'memory' ? '576' : '0/:');
  }
  // Empty fields stand for the defaults; a good value clears the mark.
  for (const id of ['dos-version', 'memory', 'country'])
    await setValue(page, id, '');
  const defaults = await enterIn(page, 'memory', '');
  check('empty fields', 'overlays', defaults);
  const cleared = await page.evaluate(readControl('country'));
  if (cleared.invalid !== null || cleared.note !== '')
    failures.push(`the mark stays after a good run: ${JSON.stringify(cleared)}`);
  await page.viewport(null);
}

// The first run by address cannot sound before the user does something:
// the page says so, and a click on its hint lets the tones play.
async function soundHintCase({page, origin, check}, failures) {
  await page.navigate(`${origin}/case/overlays/index.html?program=OVLPROG.EXE`);
  check('?program= OVLPROG.EXE, silent', 'overlays', await pageOutcome(page));
  const before = await page.evaluate(
    `({hint: !document.getElementById('sound-hint').hidden, context: tones.context !== null})`);
  if (!before.hint || before.context)
    failures.push(`no "click for sound" while the tones wait: ${JSON.stringify(before)}`);
  // Served without cross-origin isolation: the worker holds its messages
  // back to their moments instead of spinning through the waits.
  const waits = await page.evaluate('document.body.dataset.waits');
  if (waits !== 'held back')
    failures.push(`without isolation the waits are "${waits}", not "held back"`);
  await page.click('#sound-hint');
  await page.waitFor(`tones.context && tones.context.state === 'running' &&
                      getComputedStyle(document.getElementById('sound-hint')).visibility === 'hidden'`);
  console.log('click for sound: shown, then gone with the click');
}

// With nothing picked, "Try the demo" runs the demo program that the build
// put beside the page, and the page says what the panel will show.
async function demoCase({page, origin, check}, failures) {
  await page.navigate(`${origin}/case/demo/index.html`);
  const words = await page.evaluate(`document.querySelector('.demo').textContent`);
  if (!/\/d/.test(words) || !/symbol/.test(words))
    failures.push(`the demo's words do not say what the panel shows and what /d means: ${words}`);
  await page.click('#demo');
  check('Try the demo', 'demo', await pageOutcome(page));
  await page.screenshot(path.join(opts.out, 'page-demo.png'));
}

// A link with the settings in the address reproduces a run: the controls
// take them, the run is the host's with the same settings, and the page's
// own link to the run is that address; a value the module refuses is
// marked as it is from the controls.
async function linkCase({page, origin, check}, failures) {
  const query = 'program=OVLPROG.EXE&d=1&dos=3.30&mode=7&country=1.:';
  const address = `${origin}/case/overlays-linked/index.html?${query}`;
  await page.navigate(address);
  check('settings link', 'overlays-linked', await pageOutcome(page));
  const link = await page.evaluate(`document.getElementById('link').href`);
  if (link !== address + '&memory=576')
    failures.push(`the page's link to the run is ${link}, not ${address}&memory=576`);
  await page.navigate(`${origin}/case/overlays-linked/index.html?program=OVLPROG.EXE&dos=3,30`);
  const refused = await pageOutcome(page);
  const marked = await page.evaluate(
    `document.getElementById('dos-version').getAttribute('aria-invalid')`);
  if (refused.state !== 'invalid' || marked !== 'true')
    failures.push(`dos=3,30 in the address is not marked: ${JSON.stringify(refused)}`);
  console.log(`settings link: ${link}`);
}

const layout = `(() => {
  const frame = document.getElementById('screen-frame');
  const box = document.getElementById('screen').getBoundingClientRect();
  return {width: innerWidth, page: document.documentElement.scrollWidth,
          screen: box.width, left: box.left, frame: frame.clientWidth,
          scrolls: frame.scrollWidth > frame.clientWidth,
          viewport: document.querySelector('meta[name=viewport]').content};
})()`;

// A phone's screen, 390 by 844: the panel fills the width and the page does
// not scroll across; the zoom enlarges the panel, which then scrolls across
// in its frame, and pinching stays allowed.
async function phoneCase({page, origin, check}, failures) {
  await page.viewport({width: 390, height: 844, scale: 3, mobile: true});
  await page.navigate(`${origin}/case/demo/index.html?program=KVNXDEMO.EXE`);
  check('phone', 'demo', await pageOutcome(page));
  const fit = await page.evaluate(layout);
  if (fit.screen < fit.width - 32 || fit.left < 0 || fit.page > fit.width || fit.scrolls)
    failures.push(`at 390 by 844 the panel does not fill the width: ${JSON.stringify(fit)}`);
  if (/user-scalable\s*=\s*no|maximum-scale/.test(fit.viewport))
    failures.push(`the page forbids pinching: ${fit.viewport}`);
  await page.evaluate(`(() => { const zoom = document.getElementById('zoom');
    zoom.value = '2'; zoom.dispatchEvent(new Event('change')); })()`);
  const zoomed = await page.evaluate(layout);
  if (zoomed.screen < 1.9 * fit.screen || !zoomed.scrolls || zoomed.page > zoomed.width)
    failures.push(`zoomed, the panel does not scroll in its frame: ${JSON.stringify(zoomed)}`);
  await page.evaluate(`document.getElementById('screen-frame').scrollIntoView()`);
  await page.screenshot(path.join(opts.out, 'page-phone-zoomed.png'));
  console.log(`phone: the panel ${Math.round(fit.screen)} of ${fit.width} px, ` +
              `zoomed ${Math.round(zoomed.screen)} px in a frame of ${zoomed.frame}`);
  await page.viewport(null);
}

// A phone, by touch: a tap on "Try the demo" brings the panel into view
// and its run sounds; by address the run waits for a gesture, and a tap on
// "Click for sound" lands on it, not on the link that would follow it.
async function touchCase({page, origin, check}, failures) {
  await page.viewport({width: 390, height: 844, scale: 3, mobile: true});
  await page.navigate(`${origin}/case/demo/index.html`);
  await page.tap('#demo');
  await page.waitFor(`document.body.dataset.state === 'running'`);
  const seen = await page.evaluate(`(() => { const box =
    document.getElementById('screen-frame').getBoundingClientRect();
    return {top: box.top, height: innerHeight}; })()`);
  if (seen.top < 0 || seen.top > seen.height / 2)
    failures.push(`after a tap on "Try the demo" the panel is not in view: ${JSON.stringify(seen)}`);
  check('Try the demo, tapped', 'demo', await pageOutcome(page));
  const sounded = await page.evaluate(`({placed: tones.placed, state: tones.context && tones.context.state})`);
  if (!sounded.placed || sounded.state !== 'running')
    failures.push(`the tapped demo's run is silent: ${JSON.stringify(sounded)}`);

  await page.navigate(`${origin}/case/demo/index.html?program=KVNXDEMO.EXE`);
  check('phone by address', 'demo', await pageOutcome(page));
  await page.waitFor(`!document.getElementById('sound-hint').hidden`);
  await page.evaluate(`window.stayed = true; window.clicked = [];
    document.addEventListener('click', (event) => {
      const control = event.target.closest('a, button, input, select, label');
      if (control)
        clicked.push(control.id || control.tagName);
    }, true)`);
  await page.tap('#sound-hint');
  await page.waitFor(`tones.context && tones.context.state === 'running'`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const after = await page.evaluate(`({stayed: window.stayed === true, address: location.href,
                                       clicked: window.clicked})`);
  // The tap's click lands where the finger was, on the button (or, once
  // sound plays, on the place it keeps), on no link or control that slid
  // under it.
  if (!after.stayed || after.clicked.some((id) => id !== 'sound-hint'))
    failures.push(`a tap on "Click for sound": ${JSON.stringify(after)}`);
  await page.tap('#run');
  await pageOutcome(page);
  const again = await page.evaluate(`tones.placed`);
  if (!again)
    failures.push('after the tap on "Click for sound" the next run is silent');
  console.log(`touch: the demo's run placed ${sounded.placed} tones, the next ${again}`);
  await page.viewport(null);
  await page.send('Emulation.setTouchEmulationEnabled', {enabled: false});
}

// What a screen reader gets of the screen: the statistics line (or the
// error) and the message line below it, as the host's screen text has
// them, and none of the frame characters.
async function summaryCase({page, origin, host}, failures) {
  await page.send('Accessibility.enable');
  const line = (text, row) => (text.split('\n')[row] || '').slice(16, 63)
    .replace(/[\u2500-\u259f]/g, ' ').trim().replace(/ +/g, ' ');
  for (const [name, program] of [['demo', 'KVNXDEMO.EXE'], ['missing', 'NOSUCH.EXE']]) {
    await page.navigate(`${origin}/case/${name}/index.html?program=${program}`);
    await pageOutcome(page);
    const text = host.get(name).text;
    const wanted = 'The screen of the emulated PC: ' +
      [line(text, 17), line(text, 18)].filter(Boolean).join('. ');
    const {nodes} = await page.send('Accessibility.getFullAXTree');
    const heard = nodes.filter((node) => !node.ignored && node.name).map((node) => node.name.value);
    if (!heard.includes(wanted))
      failures.push(`${name}: a screen reader does not get "${wanted}"`);
    const framed = heard.filter((words) => /[\u2500-\u257f]/.test(words));
    if (framed.length)
      failures.push(`${name}: a screen reader gets frame characters: ${framed[0]}`);
    console.log(`${name}: a screen reader gets "${wanted}"`);
  }
}

// The page's icon; a refused name of any length wraps within a phone's
// width; a page opened as a file says at once why nothing can run.
async function smallThingsCase({page, origin}, failures) {
  await page.navigate(`${origin}/case/demo/index.html`);
  const icon = await page.evaluate(`fetch(document.querySelector('link[rel=icon]').href)
    .then((r) => r.ok && r.headers.get('content-type'))`);
  if (icon !== 'image/svg+xml')
    failures.push(`the page's icon: ${icon}`);
  await page.viewport({width: 390, height: 844, mobile: true});
  const long = 'https://example.com/' + 'a-very-long-name-'.repeat(12) + 'SCCV.EXE';
  await page.navigate(`${origin}/case/demo/index.html?program=${encodeURIComponent(long)}`);
  await pageOutcome(page);
  const wrapped = await page.evaluate(`({right: document.getElementById('message')
    .getBoundingClientRect().right, width: innerWidth, page: document.documentElement.scrollWidth})`);
  if (wrapped.right > wrapped.width || wrapped.page > wrapped.width)
    failures.push(`the refused name's message does not wrap: ${JSON.stringify(wrapped)}`);
  await page.viewport(null);
  // Opened as a file on a phone: the notice is in view at once, and
  // nothing that cannot work is offered.
  await page.viewport({width: 390, height: 844, mobile: true});
  const asFile = 'file://' + path.resolve(opts.web, 'index.html');
  await page.send('Page.navigate', {url: asFile});
  await page.waitFor(`document.body.dataset.state === 'no-server'`, 5000);
  const said = await page.evaluate(`(() => {
    const notice = document.getElementById('notice');
    return {text: notice.textContent, bottom: notice.getBoundingClientRect().bottom,
            height: innerHeight, enabled: [...document.querySelectorAll('main input, main select, ' +
              'main button')].filter((c) => !c.disabled).map((c) => c.id)}; })()`);
  if (!/opened as a file/.test(said.text) || !/HTTP/.test(said.text) ||
      !/make serve/.test(said.text) || said.bottom > said.height || said.enabled.length)
    failures.push(`opened as a file, the page says: ${JSON.stringify(said)}`);
  await page.viewport(null);
  console.log(`opened as a file: ${said.text}`);
}

// A file that is not a Summer '87 program as it stands: the panel is the
// host's, and under the screen stands kvnx's line after the run that names
// the file for what it is, in the same words.
async function noteCase({page, origin, all, host, check, pickCase}, failures) {
  const notes = [['clipper5', 'AVISO.EXE', /is a Clipper 5\.\d+ program/],
                 ['lzexe', 'MC3ETQ.EXE', /is packed with LZEXE/]];
  for (const [name, program, words] of notes) {
    if (!all.has(name)) {
      console.log(`note: no ${program} in ../shared: its note is left out`);
      continue;
    }
    if (name === 'clipper5')
      await pickCase(name);
    else
      await page.navigate(`${origin}/case/${name}/index.html?program=${program}`);
    const outcome = await pageOutcome(page);
    check(`the note on ${program}`, name, outcome);
    const wanted = host.get(name).messages.map(inPageWords).join(' ');
    if (!words.test(wanted))
      failures.push(`${program}: kvnx's note is "${wanted}"`);
    const below = await page.evaluate(`document.getElementById('message').getBoundingClientRect().top >=
      document.getElementById('screen').getBoundingClientRect().bottom`);
    if (outcome.message !== wanted || !below)
      failures.push(`${program}: under the screen "${outcome.message}", kvnx says "${wanted}"`);
    // And in the page's own words, from what the report found the file to be.
    if (name === 'clipper5') {
      await page.waitFor(`document.getElementById('report').dataset.state === 'ready'`);
      const note = await page.evaluate(`document.getElementById('program-note').textContent`);
      if (!/^AVISO\.EXE: Clipper 5 program/.test(note))
        failures.push(`AVISO.EXE: the page's note is "${note}"`);
    }
    console.log(`${program}: ${outcome.message}`);
  }
}

// An LZEXE-packed program with the page's unpack box ticked: the panel of
// the program inside, as kvnx shows it with KVNX_UNPACK=on.
async function unpackedCase({page, all, host, check, pickCase}, failures) {
  if (!all.has('lzexe-unpacked'))
    return console.log('note: no MC3ETQ.EXE in ../shared: the unpacked run is left out');
  await pickCase('lzexe-unpacked');
  const outcome = await pageOutcome(page);
  check('MC3ETQ.EXE unpacked', 'lzexe-unpacked', outcome);
  if (!/Symbol Count: 243 +Duplicates: 23 /.test(host.get('lzexe-unpacked').text))
    failures.push('kvnx with KVNX_UNPACK=on does not give MC3ETQ.EXE\'s 243 entries and 23 duplicates');
}

runTest((failures) => withPage(opts, failures, async (ctx) => {
  await noteCase(ctx, failures);
  await unpackedCase(ctx, failures);
  await smallThingsCase(ctx, failures);
  await summaryCase(ctx, failures);
  await phoneCase(ctx, failures);
  await touchCase(ctx, failures);
  await linkCase(ctx, failures);
  await demoCase(ctx, failures);
  await settingsCases(ctx, failures);
  await soundHintCase(ctx, failures);
}));
