'use strict';
// One run, off the page's thread: the page starts a worker for each run and
// ends it when another run starts. The worker loads the module (kvnx.js and
// kvnx.wasm, the program on the emulated PC), gives it the files and the
// settings, runs the program and posts back each screen picture, speaker
// change and message line, then the return code. A report job instead
// posts kvnx-report's table and JSON of the programs it names, and a pack
// job kvnx-pack's outcome for one program with the packed files' bytes.
importScripts('names.js', 'kvnx.js');

// The busy waits of the run, which never keep a core busy. Where the page
// is cross-origin isolated the worker sleeps in Atomics.wait and the run
// goes on live. Elsewhere a worker has no way to sleep: the run goes on
// without waiting, and each message it posts is held back to the moment it
// would have been posted after the waits before it, then posted from a
// timer, the worker idle in between. The program reads no clock, so both
// show the same run.
const waitCell = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function'
  ? new Int32Array(new SharedArrayBuffer(4)) : null;

class Pacer {
  constructor() {
    this.due = performance.now(); // when the run, waiting, would be now
    this.held = [];
  }

  sleep(ms) {
    if (waitCell)
      Atomics.wait(waitCell, 0, 0, ms);
    else
      this.due = Math.max(this.due, performance.now()) + ms;
  }

  post(message, transfer = []) {
    const at = Math.max(this.due, performance.now());
    if (!this.held.length && at <= performance.now())
      postMessage(message, transfer);
    else
      this.held.push({at, message, transfer});
    if (this.held.length === 1)
      this.release();
  }

  // Posts what is due and sets a timer for the next one.
  release() {
    const now = performance.now();
    while (this.held.length && this.held[0].at <= now) {
      const {message, transfer} = this.held.shift();
      postMessage(message, transfer);
    }
    if (this.held.length)
      setTimeout(() => this.release(), this.held[0].at - now);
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
  const pacer = new Pacer();
  const post = (message, transfer) => pacer.post(message, transfer);
  const module = {
    onFrame: (cells, text, atExit, summary) =>
      post({type: 'frame', cells, text, atExit, summary}, [cells.buffer]),
    onSpeaker: (timeMs, sounding, divisor) =>
      post({type: 'speaker', timeMs, sounding, divisor}),
    onMessage: (line) => post({type: 'message', line}),
    sleep: (ms) => pacer.sleep(ms),
    fetchFile: (name) => fetchFromFolder(module, name),
  };
  // The module the page compiled once for all its workers, where it could.
  if (job.wasm)
    module.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(job.wasm, imports).then((instance) => done(instance, job.wasm));
      return {};
    };
  try {
    await createKorvanex(module);
    const refused = Object.keys(job.settings).filter(
      (name) => !module.settingValid(name, job.settings[name]));
    if (refused.length) {
      postMessage({type: 'invalid', names: refused});
      return;
    }
    for (const file of job.files)
      module.addFile(file.name, new Uint8Array(file.bytes), file.modified);
    for (const [name, value] of Object.entries(job.settings))
      module.setSetting(name, value);
    if (job.type === 'pack') {
      const result = module.pack(job.name, job.unpack, job.fetch);
      postMessage({type: 'pack', result}, result.files.map((file) => file.bytes.buffer));
      return;
    }
    if (job.type === 'report') {
      const {table, json} = module.report(job.names, job.fetch, !job.unpack);
      postMessage({type: 'report', table, json});
      return;
    }
    postMessage({type: 'started', waits: waitCell ? 'sleep' : 'held back'});
    const code = module.runProgram(job.tail, job.fetch, job.folder);
    post({type: 'end', code});
  } catch (error) {
    post({type: 'failed', reason: String(error && error.message || error)});
  }
};
