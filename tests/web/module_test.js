'use strict';
// The web build's module under node, without a browser: every case of
// host_runs.js run through the module's own interface (the one the page's
// worker uses) gives the screen text, message lines and return code of the
// host build; and the whole page stays under its weight of 512 KiB.
const fs = require('fs');
const path = require('path');
const {cases, makePrograms, makeFolder, hostRun, corpusOrNote, options, differences,
       runTest} = require('./host_runs.js');

const opts = options(process.argv.slice(2));
const webDir = opts.web;
const createKorvanex = require(path.resolve(webDir, 'kvnx.js'));
const wasmBinary = fs.readFileSync(path.join(webDir, 'kvnx.wasm'));
const pageBudget = 512 * 1024;

function sleep(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

async function webRun(testCase, folder) {
  const seen = {text: '', messages: [], frames: 0, speaker: 0};
  const module = await createKorvanex({
    wasmBinary,
    onFrame: (cells, text, atExit, summary) => {
      seen.frames++;
      if (cells.length !== 4000)
        throw new Error('a frame of ' + cells.length + ' bytes');
      if (atExit) {
        seen.text = text;
        seen.summary = summary;
      }
    },
    onSpeaker: () => seen.speaker++,
    onMessage: (line) => seen.messages.push(line),
    sleep,
    fetchFile: () => false,
  });
  for (const name of fs.readdirSync(folder)) {
    const file = path.join(folder, name);
    module.addFile(name, fs.readFileSync(file), fs.statSync(file).mtimeMs);
  }
  for (const [name, value] of Object.entries(testCase.settings || {}))
    module.setSetting(name, value);
  seen.code = module.runProgram(testCase.tail, false);
  return seen;
}

function pageWeight() {
  let bytes = 0;
  for (const name of fs.readdirSync(webDir))
    bytes += fs.statSync(path.join(webDir, name)).size;
  return bytes;
}

runTest(async (failures) => {
  const corpus = corpusOrNote(opts.corpus);
  const sources = {corpus, web: opts.web,
                   made: makePrograms(opts['make-cases'], path.join(opts.out, 'made'))};
  for (const testCase of cases(corpus)) {
    const folder = path.join(opts.out, 'cases', testCase.name);
    makeFolder(testCase, sources, folder);
    const host = hostRun(opts.kvnx, testCase, folder);
    const web = await webRun(testCase, folder);
    failures.push(...differences(testCase.name, host, web));
    if (host.code !== 2 && web.frames === 0)
      failures.push(`${testCase.name}: no frame reached the page`);
    // The help screen's summary is its words without the frame.
    if (testCase.name === 'help' &&
        (!web.summary.includes('Syntax: KVNX <InFile> [/d]') || /[\u2500-\u257f]/.test(web.summary)))
      failures.push(`help: the summary is ${JSON.stringify(web.summary)}`);
    console.log(`${testCase.name}: exit ${web.code}, ${web.frames} frames, ` +
                `${web.speaker} speaker changes`);
  }
  const weight = pageWeight();
  console.log(`the page weighs ${weight} bytes`);
  if (weight >= pageBudget)
    failures.push(`the page weighs ${weight} bytes, more than ${pageBudget}`);
});
