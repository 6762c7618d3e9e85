'use strict';
// The web page's name check (web/page/names.js) under node, over
// names made at random: plain names, names of any code units, and names
// that sit one character away from an accepted one. No name it accepts may
// reach outside the page's folder or carry a solidus, a backslash, "..", a
// query or a fragment, from any page address; and the URL it gives names
// that very file. The count of names is fixed, not the time taken (CTest
// makes three million; the longer run of the fuzz README makes thirty):
//   node names_property_test.js [--names FILE] [--count N] [--seed S]
const fs = require('fs');
const path = require('path');
const vm = require('vm');

function option(name, fallback) {
  const at = process.argv.indexOf('--' + name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const namesFile = option('names', path.join(__dirname, '../../web/page/names.js'));
const count = Number(option('count', '1000000'));
let seed = Number(option('seed', '1987')) >>> 0;

// The page's own script, as the browser runs it: its globals in a context
// of their own.
const context = vm.createContext({URL});
vm.runInContext(fs.readFileSync(namesFile, 'utf8'), context, {filename: namesFile});
const folderFileUrl = vm.runInContext('folderFileUrl', context);

// xorshift32: the same names on every run.
function random(n) {
  seed ^= seed << 13;
  seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  seed >>>= 0;
  return seed % n;
}

const plain = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._$~!&()@^{}\'+-';
// What a path, a URL or a file system may read as more than a name.
const hostile = ['/', '\\', '.', '..', '?', '#', '%', '%2e', '%2E', '%2f', '%2F', '%5c',
                 '%00', '%3f', '%23', ':', ';', '\0', '\t', '\n', '\r', ' ', '"', '<',
                 '>', '|', '*', '`', '\u2024', '\u2025', '\uFF0E', '\uFF0F', '\uFF3C',
                 '\u2215', '\u29F8', '\u00A0', '\u200B', '\uFEFF', '\u0130', '\u212A',
                 '\uD800', '\uDC00', '\uD83D\uDE00', 'file:', 'http://', '//', '@', '=', '&'];
const bases = ['https://example.org/kvnx/index.html?program=A.EXE#top',
               'http://127.0.0.1:8080/index.html', 'https://example.org/a/b/',
               'https://example.org/', 'file:///srv/kvnx/index.html',
               'http://[::1]/x/y/z.html?q'];

function fromPlain(length) {
  let name = '';
  for (let i = 0; i < length; i++)
    name += plain[random(plain.length)];
  return name;
}

// One of three kinds: plain characters only, any UTF-16 code units, or a
// plain name with hostile pieces put in anywhere.
function makeName() {
  const kind = random(3);
  if (kind === 0)
    return fromPlain(1 + random(70));
  if (kind === 1) {
    let name = '';
    for (let i = 1 + random(12); i > 0; i--)
      name += String.fromCharCode(random(4) === 0 ? random(0x10000) : 0x20 + random(0x60));
    return name;
  }
  let name = fromPlain(random(12));
  for (let i = 1 + random(3); i > 0; i--) {
    const at = random(name.length + 1);
    name = name.slice(0, at) + hostile[random(hostile.length)] + name.slice(at);
  }
  return name;
}

// Why an accepted name breaks the rule, or null.
function fault(name, base, url) {
  if (/[\/\\?#]/.test(name) || name.includes('..'))
    return 'a name holding a solidus, a backslash, "..", a query or a fragment';
  if (!(url instanceof URL))
    return 'no URL';
  const folder = new URL('.', base);
  if (url.origin !== folder.origin)
    return 'another origin';
  if (!url.href.startsWith(folder.href) || url.search !== '' || url.hash !== '')
    return 'outside the folder, or with a query or a fragment';
  const rest = url.href.slice(folder.href.length);
  if (rest === '' || rest.includes('/') || decodeURIComponent(rest) !== name)
    return 'not that very file of the folder';
  if (new URL(url.href).href !== url.href)
    return 'a URL that reads otherwise once parsed again';
  return null;
}

let accepted = 0;
const kinds = new Set();
for (let i = 0; i < count; i++) {
  const name = makeName();
  const base = bases[random(bases.length)];
  const url = folderFileUrl(name, base);
  if (url === null)
    continue;
  accepted++;
  kinds.add(/^[A-Za-z0-9._$~!&()@^{}'+-]+$/.test(name) ? 'plain' : 'other');
  const why = fault(name, base, url);
  if (why !== null) {
    console.error(`fault: ${JSON.stringify(name)} from ${base}: ${why}`);
    process.exit(1);
  }
}
// A check that accepted nothing would prove nothing.
if (accepted < count / 10) {
  console.error(`only ${accepted} of ${count} names accepted: the names miss the point`);
  process.exit(1);
}
console.log(`${count} names, ${accepted} accepted, none leaves the folder (${[...kinds].join(', ')})`);
