'use strict';
// `make serve`: the page's folder served by tools/serve-web.py on 127.0.0.1
// alone, every response with the headers the page needs (a policy that
// covers the worker, cross-origin isolation, nosniff) and gzip where it is
// accepted; Chromium then runs the page there isolated, its worker sleeping
// through the waits, with the host's outcome. And `make web` asks for
// emscripten alone.
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const zlib = require('zlib');
const {spawn, spawnSync} = require('child_process');
const {Chromium} = require('./chromium.js');
const {cases, makePrograms, makeFolder, hostRun, differences, options, runTest} =
  require('./host_runs.js');
const {pageOutcome, asRun} = require('./page_support.js');

const opts = options(process.argv.slice(2));

// The server as `make serve` starts it, on a free port; resolves to the
// child and its port once it says where it listens.
function startServe(folder) {
  const child = spawn(opts.python, [path.join(opts.source, 'tools/serve-web.py'),
                                    '--port', '0', '--idle-seconds', '1', folder],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (data) => { errors = (errors + data).slice(-2000); });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (match)
        resolve({child, port: Number(match[1])});
    });
    child.on('exit', (code) => reject(new Error(`serve-web.py ended (${code}): ${errors}`)));
  });
}

function get(port, file, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({host: '127.0.0.1', port, path: file, headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({status: response.statusCode,
                                        headers: response.headers, body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

// The listening sockets of `port` in /proc/net/tcp and tcp6: their local
// addresses, in the kernel's hex.
function listeners(port) {
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  const found = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    if (!fs.existsSync(table))
      continue;
    for (const line of fs.readFileSync(table, 'utf8').split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 3 && fields[3] === '0A' && fields[1].endsWith(':' + hexPort))
        found.push(fields[1].split(':')[0]);
    }
  }
  return found;
}

const directives = (policy) => policy.split(';').map((d) => d.trim()).filter(Boolean);

async function checkHeaders(port, site, failures) {
  const meta = /http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(
    fs.readFileSync(path.join(site, 'index.html'), 'utf8'));
  const types = {'/': 'text/html', '/worker.js': 'text/javascript', '/kvnx.js': 'text/javascript',
                 '/kvnx.wasm': 'application/wasm', '/style.css': 'text/css',
                 '/favicon.svg': 'image/svg+xml', '/OVLPROG.EXE': 'application/octet-stream'};
  for (const [file, type] of Object.entries(types)) {
    const bytes = fs.readFileSync(path.join(site, file === '/' ? 'index.html' : file));
    const plain = await get(port, file);
    const packed = await get(port, file, {'Accept-Encoding': 'gzip, deflate'});
    const h = plain.headers;
    const policy = directives(h['content-security-policy'] || '');
    // The same policy in the page's <meta> but frame-ancestors, which a
    // <meta> cannot carry.
    const missing = directives(meta[1]).filter((d) => !policy.includes(d));
    const notInMeta = policy.filter((d) => !d.startsWith('frame-ancestors') &&
                                          !directives(meta[1]).includes(d));
    if (notInMeta.length)
      failures.push(`${file}: the page's <meta> policy lacks ${notInMeta.join('; ')}`);
    if (plain.status !== 200 || !plain.body.equals(bytes) || h['content-encoding'])
      failures.push(`${file}: ${plain.status}, not the file as it is without gzip asked`);
    if (!(h['content-type'] || '').startsWith(type))
      failures.push(`${file}: Content-Type ${h['content-type']}, not ${type}`);
    if (missing.length || !policy.includes("frame-ancestors 'none'"))
      failures.push(`${file}: the policy "${h['content-security-policy']}" lacks ${missing}`);
    if (h['cross-origin-opener-policy'] !== 'same-origin' ||
        h['cross-origin-embedder-policy'] !== 'require-corp' ||
        h['x-content-type-options'] !== 'nosniff' || !h['last-modified'])
      failures.push(`${file}: headers ${JSON.stringify(h)}`);
    if (packed.headers['content-encoding'] !== 'gzip' ||
        !zlib.gunzipSync(packed.body).equals(bytes))
      failures.push(`${file}: not gzipped where the client accepts it`);
  }
  const refused = await get(port, '/worker.js', {'Accept-Encoding': 'gzip;q=0'});
  if (refused.headers['content-encoding'])
    failures.push('gzip is sent where the client refuses it with q=0');
  for (const file of ['/../CMakeLists.txt', '/%2e%2e/index.html', '/sub/OVLPROG.EXE',
                      '/.hidden', '/%2Fetc%2Fpasswd', '/nosuch.js'])
    if ((await get(port, file)).status !== 404)
      failures.push(`${file}: served, not 404`);
  // Not modified: no body length of 0, the same Vary and security headers.
  const since = (await get(port, '/worker.js')).headers['last-modified'];
  const notModified = await get(port, '/worker.js', {'If-Modified-Since': since});
  const n = notModified.headers;
  if (notModified.status !== 304 || n['content-length'] === '0' || n.vary !== 'Accept-Encoding' ||
      n['x-content-type-options'] !== 'nosniff' || !n['content-security-policy'])
    failures.push(`a 304: ${notModified.status} ${JSON.stringify(n)}`);
  // The answers the server makes itself carry the same headers.
  const answers = [['POST', raw(port, 'POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n')],
                   ['a request it cannot read', raw(port, 'NONSENSE\r\n\r\n')],
                   ['a 404', raw(port, 'GET /nosuch HTTP/1.1\r\nHost: x\r\n\r\n')]];
  for (const [label, answer] of answers) {
    const text = (await answer).toString('latin1').toLowerCase();
    for (const header of ['content-security-policy: default-src', 'x-content-type-options: nosniff',
                          'cross-origin-opener-policy: same-origin'])
      if (!text.includes(header))
        failures.push(`${label}: the answer lacks ${header}: ${text.slice(0, 300)}`);
  }
}

// What the server answers on a connection of its own to the bytes `request`.
function raw(port, request) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(request));
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => resolve(Buffer.concat(chunks)));
    socket.on('error', reject);
  });
}

// A request's head sent a byte at a time, never idle for long: the server
// (--idle-seconds 1) cuts it off once the head is overdue.
async function trickleCase(port, failures) {
  const request = 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ' + 'x'.repeat(200);
  const start = Date.now();
  const answer = await new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let sent = 0;
    const timer = setInterval(() => {
      if (sent < request.length)
        socket.write(request[sent++]);
    }, 200);
    const end = (how) => {
      clearInterval(timer);
      socket.destroy();
      resolve({how, seconds: (Date.now() - start) / 1000, got: Buffer.concat(chunks).toString()});
    };
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => end('closed'));
    socket.on('error', () => end('closed'));
    setTimeout(() => end('still open'), 8000);
  });
  if (answer.how !== 'closed' || answer.seconds > 4 || /200 OK/.test(answer.got))
    failures.push(`a request's head a byte at a time: ${JSON.stringify(answer)}`);
  console.log(`a request's head a byte at a time: ${answer.how} after ${answer.seconds} s`);
}

// A hundred connections opened with half a request and left idle hold no more threads than the
// server's bound, are closed once idle a while, and the page is served again.
async function idleCase(port, pid, failures) {
  const idle = await Promise.all(Array.from({length: 100}, () => new Promise((resolve) => {
    // Half a request, and nothing more.
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write('GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n');
      resolve(socket);
    });
    socket.on('error', () => {});
    socket.ended = new Promise((done) => socket.on('close', done));
  })));
  await new Promise((resolve) => setTimeout(resolve, 300));
  const threads = fs.readdirSync(`/proc/${pid}/task`).length;
  const closed = await Promise.race([Promise.all(idle.map((socket) => socket.ended)).then(() => true),
                                     new Promise((resolve) => setTimeout(() => resolve(false), 5000))]);
  const after = await get(port, '/index.html');
  if (threads > 40 || !closed || after.status !== 200)
    failures.push(`a hundred idle connections: ${threads} threads, closed: ${closed}, ` +
                  `then ${after.status}`);
  idle.forEach((socket) => socket.destroy());
  console.log(`a hundred idle connections: ${threads} threads, all closed once idle`);
}

// What the Makefile runs for `make serve` and `make web`, and what the
// latter installs.
function checkMakefile(failures) {
  const dry = (target) => spawnSync('make', ['-n', '-C', opts.source, target, 'PORT=1234',
                                             'BUILD=' + path.join(opts.out, 'make-n')],
                                    {encoding: 'utf8'});
  const serve = dry('serve');
  if (serve.error) {
    console.log(`note: no make (${serve.error.message}): the Makefile is not read`);
    return;
  }
  if (!/python3 tools\/serve-web\.py --port 1234 \S*make-n\/web/.test(serve.stdout))
    failures.push(`make serve PORT=1234 runs: ${serve.stdout}`);
  const web = dry('web').stdout;
  if (!/tools\/install-deps\.sh web\n/.test(web) || /install-deps\.sh\s*\n/.test(web))
    failures.push(`make web installs more than the page needs: ${web}`);
  const listed = spawnSync(path.join(opts.source, 'tools/install-deps.sh'), ['--list', 'web'],
                           {encoding: 'utf8'}).stdout.trim();
  if (listed !== 'emscripten')
    failures.push(`install-deps.sh web installs: ${listed}`);
}

runTest(async (failures) => {
  if (!opts.python) {
    console.log('skipped: no python3 (Debian package python3) for make serve');
    process.exit(process.env.KVNX_WEB_REQUIRED ? 1 : 77);
  }
  checkMakefile(failures);
  const site = path.join(opts.out, 'site');
  const testCase = cases(null).find((c) => c.name === 'overlays');
  makeFolder(testCase, {made: makePrograms(opts['make-cases'], path.join(opts.out, 'made'))}, site);
  const host = hostRun(opts.kvnx, testCase, site);
  for (const name of fs.readdirSync(opts.web))
    fs.copyFileSync(path.join(opts.web, name), path.join(site, name));
  const {child, port} = await startServe(site);
  const browser = new Chromium(opts.chromium, path.join(opts.out, 'profile'));
  try {
    const bound = listeners(port);
    if (!bound.length || bound.some((address) => address !== '0100007F'))
      failures.push(`make serve listens on ${bound.join(', ') || 'nothing'}, not 127.0.0.1 alone`);
    await checkHeaders(port, site, failures);
    await idleCase(port, child.pid, failures);
    await trickleCase(port, failures);
    const page = await browser.open();
    await page.navigate(`http://127.0.0.1:${port}/?program=OVLPROG.EXE`);
    const outcome = await pageOutcome(page);
    failures.push(...differences('served by make serve', host, asRun(outcome)));
    const isolated = await page.evaluate(
      `({isolated: crossOriginIsolated, waits: document.body.dataset.waits})`);
    if (!isolated.isolated || isolated.waits !== 'sleep')
      failures.push(`served by make serve the page is not isolated: ${JSON.stringify(isolated)}`);
    const blocked = page.console.filter((line) => /Content Security Policy|exception/.test(line));
    if (blocked.length)
      failures.push(`the policy blocked something: ${blocked.join('; ')}`);
    console.log(`make serve: ${outcome.status}, ${JSON.stringify(isolated)}, ` +
                `listening on ${bound.join(', ')}`);
  } finally {
    await browser.close();
    child.kill();
  }
});
