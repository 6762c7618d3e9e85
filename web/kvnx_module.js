// The module's interface for its creator, added after the generated code:
// the run's files and settings in, then the run. A file's modification time
// comes in milliseconds and goes to DOS as the local time of this machine.
Module['addFile'] = function (name, bytes, modifiedMs) {
  var when = new Date(isFinite(modifiedMs) ? modifiedMs : Date.now());
  var at = ccall('kvnx_web_add_file', 'number',
                 ['string', 'number', 'number', 'number', 'number', 'number',
                  'number', 'number'],
                 [name, bytes.length, when.getFullYear(), when.getMonth() + 1,
                  when.getDate(), when.getHours(), when.getMinutes(),
                  when.getSeconds()]);
  HEAPU8.set(bytes, at);
};

// A machine setting by its variable name (KVNX_DOS_VERSION, ...).
Module['setSetting'] = function (name, value) {
  ccall('kvnx_web_set', null, ['string', 'string'], [name, String(value)]);
};

// Whether the machine takes `value` for the setting `name`.
Module['settingValid'] = function (name, value) {
  return ccall('kvnx_web_setting_valid', 'number', ['string', 'string'],
               [name, String(value)]) !== 0;
};

// Runs the program to its DOS exit and returns the return code. With
// `fetchMissing`, a file not added is asked of the creator's fetchFile; the
// added files' `folder` (by default their top) is C:'s current directory.
Module['runProgram'] = function (tail, fetchMissing, folder) {
  return ccall('kvnx_web_run', 'number', ['string', 'number', 'string'],
               [tail, fetchMissing ? 1 : 0, folder || '']);
};

// kvnx-report's table and JSON (with the entries that repeat) of the
// programs named by their paths, each analysed as kvnx-report analyses one
// (with `noUnpack`, as `kvnx-report --no-unpack`); null when a setting
// refuses the run.
Module['report'] = function (names, fetchMissing, noUnpack) {
  var code = ccall('kvnx_web_report', 'number', ['string', 'number', 'number'],
                   [names.join('\n'), fetchMissing ? 1 : 0, noUnpack ? 0 : 1]);
  if (code !== 0)
    return null;
  return {table: ccall('kvnx_web_report_form', 'string', ['number'], [0]),
          json: ccall('kvnx_web_report_form', 'string', ['number'], [1])};
};

// kvnx-pack's work on the program `name` (a path of the added files), as `kvnx-pack` (with `unpack`,
// `kvnx-pack --unpack`) does: outcome "packed", "nothing" (no duplicates)
// or "refused" (with kvnx-pack's reason word and message), its figures, and
// the files that packing changed, the program first, each with its bytes.
Module['pack'] = function (name, unpack, fetchMissing) {
  var outcome = ccall('kvnx_web_pack', 'number', ['string', 'number', 'number'],
                      [name, unpack ? 1 : 0, fetchMissing ? 1 : 0]);
  var figure = function (which) {
    return ccall('kvnx_web_pack_figure', 'number', ['number'], [which]);
  };
  var result = {
    outcome: ['packed', 'nothing', 'refused'][outcome],
    message: ccall('kvnx_web_pack_words', 'string', ['number'], [0]),
    reason: ccall('kvnx_web_pack_words', 'string', ['number'], [1]),
    entries: figure(0), duplicates: figure(1), sizeBefore: figure(2),
    sizeAfter: figure(3), memorySaved: figure(4), unpacked: figure(5) !== 0,
    overlaid: figure(6) !== 0, files: []};
  var count = ccall('kvnx_web_packed_count', 'number', [], []);
  for (var i = 0; i < count; ++i) {
    if (!ccall('kvnx_web_packed_changed', 'number', ['number'], [i]))
      continue;
    var at = ccall('kvnx_web_packed_bytes', 'number', ['number'], [i]);
    var size = ccall('kvnx_web_packed_size', 'number', ['number'], [i]) >>> 0;
    result.files.push({index: i, bytes: HEAPU8.slice(at, at + size),
                       name: ccall('kvnx_web_packed_name', 'string', ['number'], [i])});
  }
  return result;
};
