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
// `fetchMissing`, a file not added is asked of the creator's fetchFile.
Module['runProgram'] = function (tail, fetchMissing) {
  return ccall('kvnx_web_run', 'number', ['string', 'number'],
               [tail, fetchMissing ? 1 : 0]);
};

// kvnx-report's table and JSON (with the entries that repeat) of the
// programs named, each analysed as kvnx-report analyses one; null when a
// setting refuses the run.
Module['report'] = function (names, fetchMissing) {
  var code = ccall('kvnx_web_report', 'number', ['string', 'number'],
                   [names.join('\n'), fetchMissing ? 1 : 0]);
  if (code !== 0)
    return null;
  return {table: ccall('kvnx_web_report_form', 'string', ['number'], [0]),
          json: ccall('kvnx_web_report_form', 'string', ['number'], [1])};
};
