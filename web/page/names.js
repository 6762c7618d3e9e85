'use strict';
// The only names that the page fetches: a plain file name of the page's own
// folder, for ?program= and for the files DOS asks for beside it. No
// slash, no "..", nothing that a URL reads as more than a name.
const plainFileName = /^[A-Za-z0-9_$~!&()@^{}'+-][A-Za-z0-9._$~!&()@^{}'+-]{0,63}$/;

// The URL of `name` in the folder of `base`, or null when it is not a plain
// file name of that folder.
function folderFileUrl(name, base) {
  if (typeof name !== 'string' || !plainFileName.test(name) || name.includes('..'))
    return null;
  const folder = new URL('.', base);
  const url = new URL(encodeURIComponent(name), folder);
  if (url.origin !== folder.origin || url.href !== folder.href + encodeURIComponent(name))
    return null;
  return url;
}
