'use strict';
// One run, off the page's thread: the page starts a worker for each run and
// ends it when another run starts. The worker loads the module (kvnx.js and
// kvnx.wasm, the program on the emulated PC), gives it the files and the
// settings, runs the program and posts back each screen picture, speaker
// change and message line, then the return code.
importScripts('names.js', 'kvnx.js');

// The busy waits of the run. A worker may block: Atomics.wait where the page
// is cross-origin isolated, a loop on the clock elsewhere.
const waitCell = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function'
  ? new Int32Array(new SharedArrayBuffer(4)) : null;

function sleep(ms) {
  const end = performance.now() + ms;
  if (waitCell)
    Atomics.wait(waitCell, 0, 0, ms);
  while (performance.now() < end) {
  }
}

// A file beside the program, fetched from the page's folder as DOS asks for
// it: only a plain file name of that folder, never anything else.
function fetchFromFolder(module, name) {
  const url = folderFileUrl(name, self.location.href);
  if (!url)
    return false;
  const request = new XMLHttpRequest();
  request.open('GET', url, false);
  request.responseType = 'arraybuffer';
  try {
    request.send();
  } catch (error) {
    return false;
  }
  // A redirect may lead out of the folder: only the file itself counts.
  if (request.status !== 200 || request.responseURL !== url.href)
    return false;
  const modified = Date.parse(request.getResponseHeader('Last-Modified') || '');
  module.addFile(name, new Uint8Array(request.response), modified);
  return true;
}

onmessage = async (event) => {
  const job = event.data;
  const module = {
    onFrame: (cells, text, atExit) =>
      postMessage({type: 'frame', cells, text, atExit}, [cells.buffer]),
    onSpeaker: (timeMs, sounding, divisor) =>
      postMessage({type: 'speaker', timeMs, sounding, divisor}),
    onMessage: (line) => postMessage({type: 'message', line}),
    sleep,
    fetchFile: (name) => fetchFromFolder(module, name),
  };
  try {
    await createKorvanex(module);
    const refused = Object.keys(job.settings).filter(
      (name) => !module.settingValid(name, job.settings[name]));
    if (refused.length) {
      postMessage({type: 'invalid', names: refused});
      return;
    }
    postMessage({type: 'started'});
    for (const file of job.files)
      module.addFile(file.name, new Uint8Array(file.bytes), file.modified);
    for (const [name, value] of Object.entries(job.settings))
      module.setSetting(name, value);
    const code = module.runProgram(job.tail, job.fetch);
    postMessage({type: 'end', code});
  } catch (error) {
    postMessage({type: 'failed', reason: String(error && error.message || error)});
  }
};
