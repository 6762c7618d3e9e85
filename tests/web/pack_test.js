'use strict';
// kvnx-pack in the page, in headless Chromium: the packed program, and each
// overlay file that packing changes, downloaded from an <a download> equal
// byte for byte to what `kvnx-pack -o OUT PROGRAM` writes; a refusal in
// kvnx-pack's words; "nothing to pack" for a program packed already; a
// program packed with LZEXE refused unless the box asks for kvnx-pack's
// --unpack. The real programs come from ../shared/corpus; where it is absent
// their cases are left out with a note.
const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');
const {options, runTest} = require('./host_runs.js');
const {pageOutcome, withPage} = require('./page_support.js');

const opts = options(process.argv.slice(2));

// kvnx-pack run on `program` of `folder` with `flags`: its JSON, and with
// an output the files it wrote in a fresh folder of their own.
function packRun(folder, program, flags, label) {
  const out = path.join(opts.out, 'kvnx-pack', label);
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  const run = spawnSync(path.resolve(opts.pack),
                        [...flags, '--json', '-o', path.join(out, program), program],
                        {cwd: folder, encoding: 'utf8', timeout: 60000});
  if (run.error || run.status > 1)
    throw new Error(`kvnx-pack ${program}: ${run.error ? run.error.message : run.stderr}`);
  const written = Object.fromEntries(fs.readdirSync(out).map(
    (name) => [name, fs.readFileSync(path.join(out, name))]));
  return {json: JSON.parse(run.stdout), written};
}

const packShown = `(() => {
  const pack = document.getElementById('pack');
  return {state: pack.dataset.state, hidden: pack.hidden, words: pack.textContent,
          outcome: document.getElementById('pack-outcome').textContent,
          links: [...document.querySelectorAll('#pack-downloads a')].map((a) => ({
            file: a.dataset.file, download: a.getAttribute('download'), href: a.href}))};
})()`;

async function packOutcome(page) {
  await page.waitFor(`!['working', undefined].includes(document.getElementById('pack').dataset.state)`,
                     60000);
  return page.evaluate(packShown);
}

// Every file kvnx-pack wrote is offered by a link of its own under the same
// name, and downloads with the same bytes; no other file is offered.
async function compareDownloads(page, label, shown, wanted, downloads) {
  const failures = [];
  const offered = shown.links.map((link) => link.download).sort();
  const names = Object.keys(wanted.written).sort();
  if (offered.join() !== names.join())
    failures.push(`${label}: the page offers ${offered.join(', ')}, kvnx-pack writes ` +
                  names.join(', '));
  if (shown.links.some((link) => !link.href.startsWith('blob:')))
    failures.push(`${label}: a download is not of bytes made in the page`);
  for (const link of shown.links) {
    if (!wanted.written[link.download])
      continue;
    const got = await page.download(`#pack-downloads a[data-file="${link.file}"]`, downloads);
    if (got.name !== link.download || !got.bytes.equals(wanted.written[link.download]))
      failures.push(`${label}: ${got.name} (${got.bytes.length} bytes) is not kvnx-pack's ` +
                    `${link.download} (${wanted.written[link.download].length} bytes)`);
  }
  console.log(`${label}: ${offered.join(', ')} ${failures.length ? 'differ' : 'as kvnx-pack writes them'}`);
  return failures;
}

// A program that packs, picked and by address (its overlay files fetched
// beside it), then the packed program given back: nothing more to pack.
async function packedCases({page, origin, all, casesDir, pickCase}, failures, downloads) {
  if (!all.has('sccv') || !all.has('serie900')) {
    console.log('note: no corpus: the packed programs\' downloads are left out');
    return;
  }
  await pickCase('sccv');
  await pageOutcome(page);
  const sccv = await packOutcome(page);
  const wanted = packRun(path.join(casesDir, 'sccv'), 'SCCV.EXE', [], 'sccv');
  if (sccv.state !== 'packed' || !/stays as it was on your disk/.test(sccv.words))
    failures.push(`SCCV.EXE: ${JSON.stringify(sccv)}`);
  failures.push(...await compareDownloads(page, 'SCCV.EXE picked', sccv, wanted, downloads));
  console.log(`SCCV.EXE: ${sccv.outcome}`);

  await page.navigate(`${origin}/case/serie900/index.html?program=SERIE900.EXE`);
  await pageOutcome(page);
  const serie = await packOutcome(page);
  const overlaid = packRun(path.join(casesDir, 'serie900'), 'SERIE900.EXE', [], 'serie900');
  failures.push(...await compareDownloads(page, 'SERIE900.EXE by address', serie, overlaid,
                                          downloads));

  const again = path.join(opts.out, 'packed-again');
  fs.rmSync(again, {recursive: true, force: true});
  fs.mkdirSync(again, {recursive: true});
  fs.writeFileSync(path.join(again, 'SCCV.EXE'), wanted.written['SCCV.EXE']);
  await page.navigate(`${origin}/case/sccv/index.html`);
  await page.pickFiles('#files', [path.join(again, 'SCCV.EXE')]);
  await pageOutcome(page);
  const nothing = await packOutcome(page);
  if (nothing.state !== 'nothing' || !/^Nothing to pack/.test(nothing.outcome) ||
      nothing.links.length)
    failures.push(`the packed SCCV.EXE given back: ${JSON.stringify(nothing)}`);
  console.log(`packed again: ${nothing.outcome}`);
}

// A refusal says kvnx-pack's message, and offers nothing.
async function refusedCase({page, origin, casesDir}, failures) {
  await page.navigate(`${origin}/case/demo/index.html?program=KVNXDEMO.EXE`);
  await pageOutcome(page);
  const shown = await packOutcome(page);
  const {json} = packRun(path.join(casesDir, 'demo'), 'KVNXDEMO.EXE', [], 'demo');
  if (json.status !== 'refused')
    return console.log('note: kvnx-pack packs KVNXDEMO.EXE: no refusal to show');
  if (shown.state !== 'refused' || !shown.outcome.includes(json.message) || shown.links.length)
    failures.push(`KVNXDEMO.EXE: kvnx-pack refuses it with "${json.message}", the page ` +
                  `shows ${JSON.stringify(shown)}`);
  console.log(`refused: ${shown.outcome}`);
}

// LZEXE: refused as kvnx-pack refuses it without --unpack; with the page's
// one unpack box ticked, what kvnx-pack --unpack gives, a refusal or the
// packed program.
async function lzexeCase({page, all, casesDir, pickCase}, failures, downloads) {
  if (!all.has('lzexe'))
    return console.log('note: no MC3ETQ.EXE in the corpus: the LZEXE case is left out');
  const folder = path.join(casesDir, 'lzexe');
  await pickCase('lzexe');
  await pageOutcome(page);
  const plain = await packOutcome(page);
  const refused = packRun(folder, 'MC3ETQ.EXE', [], 'lzexe').json;
  // kvnx-pack's refusal, in the page's words: its box, not --unpack.
  const inPage = refused.message.replace(/--unpack packs/, 'tick "unpack LZEXE" to pack');
  if (plain.state !== 'refused' || !plain.outcome.includes(inPage) || /--unpack/.test(plain.outcome))
    failures.push(`MC3ETQ.EXE: ${JSON.stringify(plain)}, kvnx-pack: ${refused.message}`);
  console.log(`MC3ETQ.EXE: ${plain.outcome}`);
  if (await page.evaluate(`document.querySelectorAll('input[type=checkbox]').length`) !== 3)
    failures.push('the page has another box than /d, unpack LZEXE and mute');
  await page.evaluate(`document.getElementById('unpack-run').scrollIntoView()`);
  await page.click('#unpack-run');
  const unpacked = await packOutcome(page);
  const wanted = packRun(folder, 'MC3ETQ.EXE', ['--unpack'], 'lzexe-unpack');
  if (wanted.json.status === 'refused') {
    if (unpacked.state !== 'refused' || !unpacked.outcome.includes(wanted.json.message))
      failures.push(`MC3ETQ.EXE unpacked: ${JSON.stringify(unpacked)}, kvnx-pack --unpack: ` +
                    wanted.json.message);
  } else if (wanted.json.status === 'nothing_to_pack') {
    if (unpacked.state !== 'nothing')
      failures.push(`MC3ETQ.EXE unpacked: ${JSON.stringify(unpacked)}, kvnx-pack: nothing to pack`);
  } else {
    failures.push(...await compareDownloads(page, 'MC3ETQ.EXE unpacked', unpacked, wanted,
                                            downloads));
  }
  console.log(`MC3ETQ.EXE, the box ticked: ${unpacked.outcome}`);
}

runTest((failures) => withPage(opts, failures, async (ctx) => {
  const downloads = path.join(opts.out, 'downloads');
  fs.rmSync(downloads, {recursive: true, force: true});
  fs.mkdirSync(downloads, {recursive: true});
  await ctx.page.allowDownloads(downloads);
  await refusedCase(ctx, failures);
  await packedCases(ctx, failures, downloads);
  await lzexeCase(ctx, failures, downloads);
}));
