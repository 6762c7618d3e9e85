// The JavaScript side of page_bridge.h, linked into the module: each call
// goes on to a callback that the module's creator gave it (the worker in
// the page, or a test under node).
mergeInto(LibraryManager.library, {
  kvnx_page_frame: function (cells, text, atExit, summary) {
    Module['onFrame'](HEAPU8.slice(cells, cells + 4000), UTF8ToString(text),
                      atExit !== 0, UTF8ToString(summary));
  },
  kvnx_page_speaker: function (timeMs, sounding, divisor) {
    Module['onSpeaker'](timeMs, sounding !== 0, divisor >>> 0);
  },
  kvnx_page_sleep: function (ms) {
    Module['sleep'](ms);
  },
  kvnx_page_fetch: function (name) {
    return Module['fetchFile'](UTF8ToString(name)) ? 1 : 0;
  },
  kvnx_page_message: function (line) {
    Module['onMessage'](UTF8ToString(line));
  },
});
