/*
 * Puts a PackReport into words and returns them, writing nothing itself. The statuses are split
 * between the two plain forms: packed, checked, nothing to pack and finished give a line for
 * standard output, while refused, not written and unfinished give a complaint. Notes go into the
 * complaint whatever the status, and the JSON form answers for every status.
 */
#include "pack/command/pack_output.h"

#include "common/text_forms.h"
#include "platform/host/host_files.h"

namespace {

// `removed` is the wording that follows the count, so that one sentence serves both a pack and a
// check: 90 entries with 1 duplicate give "90 entries, 1 duplicate to remove, 5000 -> 4980 bytes".
std::string figures(const PackResult &result, const char *removed) {
  return std::to_string(result.entries) + " entries, " +
         std::to_string(result.duplicates) +
         (result.duplicates == 1 ? " duplicate " : " duplicates ") + removed +
         ", " + std::to_string(result.size_before) + " -> " +
         std::to_string(result.size_after) + " bytes";
}

std::string unpacked_note(const PackResult &result) {
  return result.unpacked ? " (unpacked from LZEXE, so larger than the file)"
                         : "";
}

const char *status_word(PackStatus status) {
  switch (status) {
  case PackStatus::packed:
    return "packed";
  case PackStatus::checked:
    return "checked";
  case PackStatus::nothing_to_pack:
    return "nothing_to_pack";
  case PackStatus::refused:
    return "refused";
  case PackStatus::not_written:
    return "not_written";
  case PackStatus::finished:
    return "finished";
  case PackStatus::unfinished:
    return "unfinished";
  }
  // The switch has no default, which lets a compiler warn of a status without a word; this line
  // answers for a value outside the enumeration.
  return "refused";
}

std::string json_list(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0)
      out += ", ";
    out += json_string(items[i]);
  }
  return out + "]";
}

// `value` goes in as it stands, so it must already be JSON: text has to pass through json_string
// first. The leading comma means that a field made here cannot open an object, which is why
// "program" and "name" are written out by hand.
std::string json_field(const char *name, const std::string &value) {
  return std::string(", \"") + name + "\": " + value;
}

std::string json_files(const PackResult &result) {
  std::string out = "[";
  for (size_t i = 0; i < result.files.size(); ++i) {
    const PackedFile &file = result.files[i];
    if (i != 0)
      out += ", ";
    // The size afterwards is counted from the packed bytes held in memory, so the result must
    // still have them when the report is made.
    out += "{\"name\": " + json_string(file.name) +
           json_field("path", json_string(path_shown(file.path))) +
           json_field("changed", file.changed ? "true" : "false") +
           json_field("size_before", std::to_string(file.original_size)) +
           json_field("size_after", std::to_string(file.bytes.size())) + "}";
  }
  return out + "]";
}

std::string names(const std::vector<std::string> &list) {
  std::string out;
  for (const std::string &name : list)
    out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Where the files went: the program's first, then each overlay file's.
std::string where_written(const PackReport &report) {
  // Kept names win: when there are any, the written files are not mentioned.
  if (!report.kept.empty())
    return report.kept.size() == 1
               ? "; the original kept as " + report.kept.front()
               : "; the originals kept as " + names(report.kept);
  return "; written to " + names(report.written);
}

} // namespace

std::string pack_line(const PackReport &report) {
  const std::string name = report.program + ": ";
  // A finished report needs only its message, so it is answered before the result is looked at,
  // which may be null.
  if (report.status == PackStatus::finished)
    return name + report.message + "\n";
  if (!report.result)
    return "";
  const PackResult &result = *report.result;
  switch (report.status) {
  case PackStatus::packed:
    return name + figures(result, "removed") + unpacked_note(result) +
           where_written(report) + "\n";
  case PackStatus::checked:
    return name + figures(result, "to remove") + unpacked_note(result) +
           "; nothing written (--check)\n";
  case PackStatus::nothing_to_pack:
    return name + std::to_string(result.entries) +
           " entries, nothing to pack\n";
  default:
    return "";
  }
}

// May give several lines, each ended and each opening with the command and the program; the notes
// come before the refusal or failure.
std::string pack_complaint(const PackReport &report) {
  const std::string name = "kvnx-pack: " + report.program + ": ";
  std::string out;
  for (const std::string &note : report.notes)
    out += name + note + "\n";
  if (report.status == PackStatus::refused)
    out += name + "refused (" + report.reason + "): " + report.message + "\n";
  if (report.status == PackStatus::not_written ||
      report.status == PackStatus::unfinished)
    out += name + report.message + "\n";
  return out;
}

std::string pack_json(const PackReport &report) {
  // An empty result for the reference to bind to when the report has none. no_figures is then
  // true, so its zeros are not shown as if they were measured.
  static const PackResult none;
  const PackResult &result = report.result ? *report.result : none;
  // A refused or finished report leaves the figures out even if it has a result; one that was not
  // written, or stands part way, still shows them when it has one.
  const bool no_figures = !report.result ||
                          report.status == PackStatus::refused ||
                          report.status == PackStatus::finished;
  std::string out =
      "{\"program\": " + json_string(report.program) +
      json_field("status", json_string(status_word(report.status)));
  out += json_field(
      "reason", report.reason.empty() ? "null" : json_string(report.reason));
  out += json_field(
      "message", report.message.empty() ? "null" : json_string(report.message));
  if (!no_figures) {
    out += json_field("overlaid", result.overlaid ? "true" : "false");
    out += json_field("unpacked", result.unpacked ? "true" : "false");
    out += json_field("entries", std::to_string(result.entries));
    out += json_field("duplicates", std::to_string(result.duplicates));
    out += json_field("size_before", std::to_string(result.size_before));
    out += json_field("size_after", std::to_string(result.size_after));
    out += json_field("memory_saved", std::to_string(result.memory_saved));
    out += json_field("files", json_files(result));
  }
  // Both lists are there for every status, as [] when empty, so a reader need not test for them.
  out += json_field("written", json_list(report.written));
  out += json_field("kept", json_list(report.kept));
  return out + "}\n";
}
