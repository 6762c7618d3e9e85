'use strict';
// Debian's Firefox ESR, headless, driven over WebDriver BiDi, the protocol
// it serves itself on a loopback WebSocket (--remote-debugging-port), so
// that the test needs no driver package and no browser download. The
// WebSocket client is the few lines of RFC 6455 that a client on loopback
// needs. A fresh profile in the test's output folder.
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const path = require('path');
const {spawn} = require('child_process');

// A WebSocket to ws://127.0.0.1:port/path: text messages out (masked, as a
// client's must be) and in, each handed to `onMessage`.
function openSocket(port, where, onMessage) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    let buffer = Buffer.alloc(0);
    let open = false;
    let pieces = [];
    socket.on('error', reject);
    socket.on('connect', () => socket.write(
      `GET ${where} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
      `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
    socket.on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      if (!open) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0)
          return;
        const head = buffer.subarray(0, end).toString('latin1');
        if (!/^HTTP\/1\.1 101/.test(head))
          return reject(new Error('no WebSocket: ' + head.split('\r\n')[0]));
        buffer = buffer.subarray(end + 4);
        open = true;
        resolve(send);
      }
      for (;;) {
        if (buffer.length < 2)
          return;
        let length = buffer[1] & 127;
        let at = 2;
        if (length === 126) {
          if (buffer.length < 4)
            return;
          length = buffer.readUInt16BE(2);
          at = 4;
        } else if (length === 127) {
          if (buffer.length < 10)
            return;
          length = Number(buffer.readBigUInt64BE(2));
          at = 10;
        }
        if (buffer.length < at + length)
          return;
        const opcode = buffer[0] & 15;
        const final = (buffer[0] & 128) !== 0;
        pieces.push(buffer.subarray(at, at + length));
        buffer = buffer.subarray(at + length);
        if (opcode === 8)
          return socket.end();
        if (final && opcode !== 9 && opcode !== 10) {
          onMessage(Buffer.concat(pieces).toString('utf8'));
          pieces = [];
        } else if (opcode === 9 || opcode === 10) {
          pieces = [];
        }
      }
    });
    const send = (text) => {
      const payload = Buffer.from(text, 'utf8');
      const mask = crypto.randomBytes(4);
      const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
        : payload.length < 65536 ? Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 255])
        : Buffer.concat([Buffer.from([0x81, 0x80 | 127]),
                         (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(payload.length)); return b; })()]);
      const masked = Buffer.from(payload.map((byte, i) => byte ^ mask[i & 3]));
      socket.write(Buffer.concat([head, mask, masked]));
    };
    send.close = () => socket.destroy();
  });
}

class Firefox {
  // Starts the browser; `ready` resolves once its BiDi session is open.
  // Downloads go to the folder "downloads" beside the profile, unasked.
  constructor(binary, profile) {
    fs.rmSync(profile, {recursive: true, force: true});
    fs.mkdirSync(profile, {recursive: true});
    this.downloads = path.join(path.dirname(profile), 'downloads');
    fs.rmSync(this.downloads, {recursive: true, force: true});
    fs.mkdirSync(this.downloads, {recursive: true});
    // Quiet and local: no updates, no telemetry, no first-run pages.
    fs.writeFileSync(path.join(profile, 'user.js'), [
      'user_pref("app.update.enabled", false);',
      'user_pref("browser.shell.checkDefaultBrowser", false);',
      'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
      'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
      'user_pref("browser.startup.homepage_override.mstone", "ignore");',
      'user_pref("media.autoplay.default", 0);',
      'user_pref("network.captive-portal-service.enabled", false);',
      'user_pref("browser.download.folderList", 2);',
      `user_pref("browser.download.dir", ${JSON.stringify(this.downloads)});`,
      'user_pref("browser.download.useDownloadDir", true);',
      'user_pref("browser.download.always_ask_before_handling_new_types", false);',
      'user_pref("browser.download.alwaysOpenPanel", false);',
      'user_pref("browser.helperApps.neverAsk.saveToDisk", "application/json,text/plain,application/octet-stream");',
    ].join('\n') + '\n');
    this.process = spawn(binary, ['--headless', '--no-remote', '--profile', profile,
                                  '--remote-debugging-port=0', 'about:blank'],
                         {stdio: ['ignore', 'ignore', 'pipe'],
                          env: {...process.env, MOZ_CRASHREPORTER_DISABLE: '1'}});
    this.log = '';
    this.pending = new Map();
    this.listeners = [];
    this.nextId = 1;
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    this.ready = new Promise((resolve, reject) => {
      this.process.stderr.on('data', async (data) => {
        this.log = (this.log + data).slice(-4000);
        const match = /WebDriver BiDi listening on ws:\/\/127\.0\.0\.1:(\d+)/.exec(this.log);
        if (!match || this.send)
          return;
        try {
          const port = Number(match[1]);
          this.socket = await openSocket(port, '/session', (text) => this.receive(JSON.parse(text)));
          this.send = (method, params = {}) => {
            const id = this.nextId++;
            return new Promise((done, fail) => {
              this.pending.set(id, {done, fail, method});
              this.socket(JSON.stringify({id, method, params}));
            });
          };
          await this.send('session.new', {capabilities: {alwaysMatch: {acceptInsecureCerts: false}}});
          resolve();
        } catch (error) {
          reject(error);
        }
      });
      this.process.on('exit', (code) => reject(new Error(`firefox ended (${code}): ${this.log}`)));
    });
  }

  receive(message) {
    const waiting = message.id !== undefined && this.pending.get(message.id);
    if (waiting) {
      this.pending.delete(message.id);
      if (message.type === 'error')
        waiting.fail(new Error(`${waiting.method}: ${message.error}: ${message.message}`));
      else
        waiting.done(message.result);
      return;
    }
    for (const listener of this.listeners)
      listener(message);
  }

  async open() {
    await this.ready;
    await this.send('session.subscribe', {events: ['log.entryAdded']});
    const {contexts} = await this.send('browsingContext.getTree', {});
    return new FirefoxPage(this, contexts[0].context);
  }

  async close() {
    try {
      if (this.send)
        await Promise.race([this.send('browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (error) {
      // the browser may be gone already
    } finally {
      if (this.socket)
        this.socket.close();
      this.process.kill();
      await this.exited;
    }
  }
}

// A value as BiDi carries it (typed), as a plain one.
function plainValue(remote) {
  switch (remote.type) {
  case 'undefined':
    return undefined;
  case 'null':
    return null;
  case 'number':
    return typeof remote.value === 'number' ? remote.value : Number(remote.value);
  case 'array':
    return (remote.value || []).map(plainValue);
  case 'object':
    return Object.fromEntries((remote.value || []).map(
      ([key, value]) => [typeof key === 'string' ? key : plainValue(key), plainValue(value)]));
  default:
    return remote.value;
  }
}

// The page of a tab: the few things the page's walk does with it.
class FirefoxPage {
  constructor(browser, context) {
    this.browser = browser;
    this.context = context;
    this.console = [];
    browser.listeners.push((message) => {
      if (message.method === 'log.entryAdded' && message.params.source &&
          message.params.source.context === context)
        this.console.push(`${message.params.type} ${message.params.level}: ${message.params.text}`);
    });
  }

  send(method, params) {
    return this.browser.send(method, params);
  }

  async navigate(url) {
    await this.send('browsingContext.navigate', {context: this.context, url, wait: 'complete'});
    await this.waitFor('document.readyState === "complete" && document.body.dataset.state !== "loading"');
  }

  // The value of `expression` (or of a script's last statement).
  async evaluate(expression) {
    const result = await this.send('script.evaluate', {
      expression, target: {context: this.context}, awaitPromise: true, resultOwnership: 'none',
      serializationOptions: {maxObjectDepth: null, maxDomDepth: 0}});
    if (result.type === 'exception')
      throw new Error(`${expression}: ${result.exceptionDetails.text}`);
    return plainValue(result.result);
  }

  async waitFor(expression, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      try {
        if (await this.evaluate(expression))
          return;
      } catch (error) {
        // the page may be between documents
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`timed out waiting for ${expression}; console: ${this.console.join('; ')}`);
  }

  async element(selector) {
    const result = await this.send('script.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`,
      target: {context: this.context}, awaitPromise: false, resultOwnership: 'root'});
    if (!result.result || result.result.type !== 'node')
      throw new Error(`no ${selector}`);
    return {sharedId: result.result.sharedId};
  }

  // The files (or, for a folder's input, the folder) as the user's choice.
  async pickFiles(selector, files) {
    await this.send('input.setFiles', {context: this.context, element: await this.element(selector),
                                       files});
  }

  // A click of the mouse in the middle of an element: a user's gesture.
  async click(selector) {
    const {x, y} = await this.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      element.scrollIntoView({block: 'nearest'});
      const box = element.getBoundingClientRect();
      return {x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2)}; })()`);
    await this.send('input.performActions', {context: this.context, actions: [{
      type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'},
      actions: [{type: 'pointerMove', x, y, origin: 'viewport'},
                {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]});
  }

  async viewport(size) {
    await this.send('browsingContext.setViewport', {context: this.context,
      viewport: size ? {width: size.width, height: size.height} : null});
  }

  async screenshot(file) {
    const {data} = await this.send('browsingContext.captureScreenshot', {context: this.context});
    fs.mkdirSync(path.dirname(file), {recursive: true});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  // A click on the link `selector`, and the file it downloads once it is
  // whole: its name, its link and its bytes.
  async download(selector, timeoutMs = 20000) {
    const folder = this.browser.downloads;
    for (const name of fs.readdirSync(folder))
      fs.rmSync(path.join(folder, name));
    const href = await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).href`);
    await this.click(selector);
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      const names = fs.readdirSync(folder);
      const name = names.find((f) => !f.endsWith('.part'));
      if (name && !names.some((f) => f.endsWith('.part')))
        return {name, href, bytes: fs.readFileSync(path.join(folder, name))};
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`${selector}: nothing downloaded`);
  }
}

module.exports = {Firefox};
