'use strict';
// Debian's Chromium, headless, driven over its DevTools protocol on a pipe
// (--remote-debugging-pipe: JSON messages ended by a NUL byte on file
// descriptors 3 and 4), so that the test needs no driver package and no
// browser download. A fresh profile in the test's output folder.
const fs = require('fs');
const path = require('path');
const {spawn} = require('child_process');

class Chromium {
  constructor(binary, profile) {
    fs.rmSync(profile, {recursive: true, force: true});
    fs.mkdirSync(profile, {recursive: true});
    const args = ['--headless', '--disable-gpu', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--disable-extensions', '--mute-audio',
                  '--lang=en-US', '--window-size=1280,1000',
                  '--remote-debugging-pipe', '--user-data-dir=' + profile, 'about:blank'];
    // Chromium's sandbox cannot start as root; only there is it turned off.
    if (process.getuid && process.getuid() === 0)
      args.unshift('--no-sandbox');
    this.process = spawn(binary, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.log = '';
    this.process.stderr.on('data', (data) => { this.log = (this.log + data).slice(-4000); });
    this.toBrowser = this.process.stdio[3];
    this.pending = new Map();
    this.listeners = [];
    this.nextId = 1;
    let buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        this.receive(JSON.parse(buffer.subarray(0, end).toString('utf8')));
        buffer = buffer.subarray(end + 1);
      }
    });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
  }

  receive(message) {
    const waiting = this.pending.get(message.id);
    if (waiting) {
      this.pending.delete(message.id);
      if (message.error)
        waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else
        waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners)
      listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId)
      message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.toBrowser.write(JSON.stringify(message) + '\0');
    });
  }

  // A new tab; returns a page object bound to its session.
  async open() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Network.enable');
    await page.send('Log.enable');
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } finally {
      this.process.kill();
      await this.exited;
    }
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.requests = [];
    this.console = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId)
        return;
      if (message.method === 'Network.requestWillBeSent')
        this.requests.push(message.params.request.url);
      if (message.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + JSON.stringify(message.params.exceptionDetails));
      if (message.method === 'Log.entryAdded')
        this.console.push('log ' + message.params.entry.level + ': ' + message.params.entry.text);
      if (message.method === 'Runtime.consoleAPICalled')
        this.console.push(message.params.type + ': ' +
                          message.params.args.map((a) => a.value).join(' '));
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async navigate(url) {
    this.requests = [];
    await this.send('Page.navigate', {url});
    await this.waitFor('document.readyState === "complete" && document.body.dataset.state !== "loading"');
  }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate',
                                    {expression, returnByValue: true, awaitPromise: true});
    if (result.exceptionDetails)
      throw new Error(`${expression}: ${JSON.stringify(result.exceptionDetails)}`);
    return result.result.value;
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

  // The files of a file input, as the user's choice in the picker.
  async pickFiles(selector, files) {
    const {root} = await this.send('DOM.getDocument');
    const {nodeId} = await this.send('DOM.querySelector', {nodeId: root.nodeId, selector});
    await this.send('DOM.setFileInputFiles', {nodeId, files});
  }

  // A click of the mouse at the page's top left corner, or in the middle
  // of an element, scrolled into view first: a user's gesture.
  async click(selector) {
    let x = 5;
    let y = 5;
    if (selector)
      ({x, y} = await this.evaluate(`(() => {
        const element = document.querySelector(${JSON.stringify(selector)});
        element.scrollIntoView({block: 'nearest'});
        const box = element.getBoundingClientRect();
        return {x: box.x + box.width / 2, y: box.y + box.height / 2}; })()`));
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }

  // A finger's tap in the middle of an element, scrolled into view first,
  // on a page with touch: the browser makes its pointer events and click.
  async tap(selector) {
    await this.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
    const {x, y} = await this.evaluate(`(() => {
      const element = document.querySelector(${JSON.stringify(selector)});
      element.scrollIntoView({block: 'nearest'});
      const box = element.getBoundingClientRect();
      return {x: box.x + box.width / 2, y: box.y + box.height / 2}; })()`);
    await this.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
    await new Promise((resolve) => setTimeout(resolve, 80));
    await this.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  }

  // Enter (or another key with its text) pressed in the element that has
  // the focus.
  async pressKey(key, code, keyCode, text) {
    await this.send('Input.dispatchKeyEvent',
                    {type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text});
    await this.send('Input.dispatchKeyEvent',
                    {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  }

  async pressEnter() {
    await this.pressKey('Enter', 'Enter', 13, '\r');
  }

  // The window's size as a desktop or a phone would have it; null puts the
  // browser's own back.
  async viewport(size) {
    if (!size)
      return this.send('Emulation.clearDeviceMetricsOverride');
    return this.send('Emulation.setDeviceMetricsOverride', {
      width: size.width, height: size.height, deviceScaleFactor: size.scale || 1,
      mobile: !!size.mobile});
  }

  // Files or folders dragged from the desktop and dropped on an element.
  async dropFiles(selector, files) {
    const {x, y} = await this.evaluate(`(() => {
      const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return {x: box.x + box.width / 2, y: box.y + box.height / 2}; })()`);
    const data = {items: [], files, dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop'])
      await this.send('Input.dispatchDragEvent', {type, x, y, data});
  }

  // Downloads go to `folder`, as the user's choice to keep them.
  async allowDownloads(folder) {
    fs.mkdirSync(folder, {recursive: true});
    await this.browser.send('Browser.setDownloadBehavior',
                            {behavior: 'allow', downloadPath: folder, eventsEnabled: true});
  }

  // A click on the link `selector`, and the file it downloads into `folder`
  // (emptied first) once it is whole: its name and bytes.
  async download(selector, folder, timeoutMs = 20000) {
    for (const name of fs.readdirSync(folder))
      fs.rmSync(path.join(folder, name));
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView()`);
    await this.click(selector);
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      const name = fs.readdirSync(folder).find((f) => !f.endsWith('.crdownload'));
      if (name)
        return {name, bytes: fs.readFileSync(path.join(folder, name))};
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`${selector}: nothing downloaded`);
  }

  async screenshot(file) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    fs.mkdirSync(path.dirname(file), {recursive: true});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

module.exports = {Chromium};
