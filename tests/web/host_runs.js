'use strict';
// The runs that the web build must show exactly as the host build does,
// and the host side of each: the case's files in a folder of the test's
// output, the kvnx command run there with KVNX_SCREEN=text. The real
// programs come from ../shared/corpus, where it is absent their cases are
// left out with a note; the overlaid programs with overlay files beside
// them from kvnx_make_web_cases.
const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');

// A case: its files (copied from the corpus, the made programs or the
// page's folder, or made here), the command tail and the machine settings.
function cases(corpus) {
  const made = (...names) => Object.fromEntries(names.map((name) => [name, {made: name}]));
  const sccv = {from: 'SCCV.EXE'};
  const g900 = ['SERIE900.EXE', 'G91CADA.OVL', 'G91EXPO.OVL', 'G91IMPO.OVL',
                'G91MOVI.OVL', 'G91RELA.OVL'];
  const fromG900 = Object.fromEntries(g900.map((name) => [name, {from: 'G900/' + name}]));
  const all = [
    {name: 'sccv', files: {'SCCV.EXE': sccv}, tail: 'SCCV.EXE'},
    {name: 'sccv-d-day-first', files: {'SCCV.EXE': sccv}, tail: 'SCCV.EXE /d',
     settings: {KVNX_COUNTRY: '1.:'}},
    {name: 'sccv-lower-case', files: {'SCCV.EXE': sccv}, tail: 'sccv.exe'},
    {name: 'sccv-lower-case-file', files: {'sccv.exe': sccv}, tail: 'sccv.exe'},
    {name: 'sccv-mono', files: {'SCCV.EXE': sccv}, tail: 'SCCV.EXE',
     settings: {KVNX_VIDEO_MODE: '7'}},
    {name: 'serie900', files: fromG900, tail: 'SERIE900.EXE'},
    {name: 'serie900-d', files: fromG900, tail: 'SERIE900.EXE /d'},
    {name: 'serie900-no-overlays', files: {'SERIE900.EXE': fromG900['SERIE900.EXE']},
     tail: 'SERIE900.EXE'},
    {name: 'sccv-cut-short', files: {'SCCV.EXE': {from: 'SCCV.EXE', bytes: 4096}},
     tail: 'SCCV.EXE'},
    {name: 'not-a-program', files: {'NOTES.EXE': {text: 'Not a program, only notes.\r\n'}},
     tail: 'NOTES.EXE'},
    {name: 'missing', files: {}, tail: 'NOSUCH.EXE'},
    {name: 'overlays', files: made('OVLPROG.EXE', 'OVLPROG1.OVL', 'OVLPROG2.OVL'),
     tail: 'OVLPROG.EXE'},
    {name: 'overlays-lower-case', tail: 'ovlprog.exe',
     files: {'ovlprog.exe': {made: 'OVLPROG.EXE'}, 'ovlprog1.ovl': {made: 'OVLPROG1.OVL'},
             'ovlprog2.ovl': {made: 'OVLPROG2.OVL'}}},
    {name: 'overlays-linked', files: made('OVLPROG.EXE', 'OVLPROG1.OVL', 'OVLPROG2.OVL'),
     tail: 'OVLPROG.EXE /d',
     settings: {KVNX_DOS_VERSION: '3.30', KVNX_VIDEO_MODE: '7', KVNX_COUNTRY: '1.:'}},
    // Three programs at once, for the report's table.
    {name: 'three', tail: 'KVNXDEMO.EXE',
     files: {...made('OVLPROG.EXE', 'OVLPROG1.OVL', 'OVLPROG2.OVL', 'MISSOVL.EXE'),
             'KVNXDEMO.EXE': {page: 'KVNXDEMO.EXE'}}},
    {name: 'overlay-missing', files: made('MISSOVL.EXE'), tail: 'MISSOVL.EXE'},
    {name: 'overlay-odd-name', files: made('ODDOVL.EXE'), tail: 'ODDOVL.EXE'},
    {name: 'help', files: {}, tail: ''},
    {name: 'demo', files: {'KVNXDEMO.EXE': {page: 'KVNXDEMO.EXE'}}, tail: 'KVNXDEMO.EXE'},
    {name: 'memory-refused', files: {'SCCV.EXE': sccv}, tail: 'SCCV.EXE',
     settings: {KVNX_MEMORY: '601'}},
    {name: 'dos-too-old', files: {'SCCV.EXE': sccv}, tail: 'SCCV.EXE',
     settings: {KVNX_DOS_VERSION: '2.00'}},
    // Files that are not Summer '87 programs as they stand: the line after
    // the run names them for what they are.
    {name: 'clipper5', files: {'AVISO.EXE': {from: '../near-misses/AVISO.EXE'}},
     tail: 'AVISO.EXE'},
    {name: 'lzexe', files: {'MC3ETQ.EXE': {from: 'MC3ETQ/MC3ETQ.EXE'}}, tail: 'MC3ETQ.EXE'},
    // The same file with unpacking on: the figures of the program inside.
    {name: 'lzexe-unpacked', files: {'MC3ETQ.EXE': {from: 'MC3ETQ/MC3ETQ.EXE'}},
     tail: 'MC3ETQ.EXE', settings: {KVNX_UNPACK: 'on'}},
  ];
  if (!corpus)
    return all.filter((c) => !Object.values(c.files).some((f) => f.from));
  return all.filter((c) => {
    const missing = Object.values(c.files).find(
      (f) => f.from && !fs.existsSync(path.join(corpus, f.from)));
    if (missing)
      console.log(`note: no ${path.join(corpus, missing.from)}: the case ${c.name} is left out`);
    return !missing;
  });
}

// The programs of kvnx_make_web_cases in `folder`.
function makePrograms(tool, folder) {
  const run = spawnSync(path.resolve(tool), [folder], {encoding: 'utf8'});
  if (run.status !== 0)
    throw new Error(`${tool}: ${run.error ? run.error.message : run.stderr}`);
  return folder;
}

// The case's files in `folder`, fresh; returns their names.
function makeFolder(testCase, sources, folder) {
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
  for (const [name, source] of Object.entries(testCase.files)) {
    let bytes = source.text !== undefined ? Buffer.from(source.text, 'latin1')
      : source.made ? fs.readFileSync(path.join(sources.made, source.made))
      : source.page ? fs.readFileSync(path.join(sources.web, source.page))
      : fs.readFileSync(path.join(sources.corpus, source.from));
    if (source.bytes)
      bytes = bytes.subarray(0, source.bytes);
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  return Object.keys(testCase.files);
}

// The host build's run in the case's folder: the screen text, the lines on
// standard error and the return code.
function hostRun(kvnx, testCase, folder) {
  const env = {...process.env, KVNX_SCREEN: 'text', KVNX_SOUND: 'off', LANG: 'C',
               ...(testCase.settings || {})};
  delete env.LC_ALL;
  delete env.LC_TIME;
  for (const name of Object.keys(env))
    if (name.startsWith('KVNX_') && !(name in (testCase.settings || {})) &&
        name !== 'KVNX_SCREEN' && name !== 'KVNX_SOUND')
      delete env[name];
  const args = testCase.tail ? testCase.tail.split(' ') : [];
  const run = spawnSync(path.resolve(kvnx), args,
                        {cwd: folder, env, encoding: 'utf8', timeout: 60000});
  if (run.error)
    throw new Error(`${kvnx}: ${run.error.message}`);
  return {text: run.stdout, messages: run.stderr.split('\n').filter(Boolean),
          code: run.status};
}

// kvnx-report run in the case's folder on `names` with `flags`: its
// standard output. Every status but a usage error (2) and output that
// could not be written (3) is an answer about the programs.
function reportRun(kvnxReport, folder, flags, names) {
  const env = {...process.env, LANG: 'C'};
  for (const name of Object.keys(env))
    if (name.startsWith('KVNX_') || name.startsWith('LC_'))
      delete env[name];
  const run = spawnSync(path.resolve(kvnxReport), [...flags, ...names],
                        {cwd: folder, env, encoding: 'utf8', timeout: 60000});
  if (run.error || run.status === null || run.status === 2 || run.status === 3)
    throw new Error(`${kvnxReport}: ${run.error ? run.error.message : run.stderr}`);
  return run.stdout;
}

// The corpus folder given on the command line, or null with a note.
function corpusOrNote(corpus) {
  if (corpus && fs.existsSync(path.join(corpus, 'SCCV.EXE')))
    return corpus;
  console.log(`note: no corpus at ${corpus}: the runs of the real programs are left out`);
  return null;
}

// --name value pairs of the command line.
function options(argv) {
  const out = {};
  for (let i = 0; i + 1 < argv.length; i += 2)
    out[argv[i].replace(/^--/, '')] = argv[i + 1];
  return out;
}

// kvnx's lines as the page words them: the page has a box where kvnx
// names its variable for unpacking.
const inPageWords = (line) => line.replace('KVNX_UNPACK=on', 'the box "unpack LZEXE"');

// Compares one web run with the host run; returns the lines that differ.
function differences(label, host, web) {
  host = {...host, messages: host.messages.map(inPageWords)};
  const out = [];
  if (web.code !== host.code)
    out.push(`${label}: return code ${web.code}, the host build gives ${host.code}`);
  if (web.text !== host.text)
    out.push(`${label}: the screen text differs\n--- host\n${host.text}--- web\n${web.text}`);
  if (web.messages.join('\n') !== host.messages.join('\n'))
    out.push(`${label}: message ${JSON.stringify(web.messages)}, ` +
             `the host build gives ${JSON.stringify(host.messages)}`);
  return out;
}

// Runs a test's body, which adds what went wrong to its list, and ends the
// process: 0 when the list stays empty, 1 otherwise.
function runTest(body) {
  const failures = [];
  body(failures).then(() => {
    for (const failure of failures)
      console.log('FAIL ' + failure);
    process.exit(failures.length ? 1 : 0);
  }, (error) => {
    console.log('FAIL ' + (error.stack || error));
    process.exit(1);
  });
}

module.exports = {cases, makePrograms, makeFolder, hostRun, reportRun, corpusOrNote, options,
                  differences, inPageWords, runTest};
