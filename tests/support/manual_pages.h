// What the commands' --help texts and their manual pages (docs/man/) say,
// read so that a test can hold each to the other: the options, the reason
// words and the exit statuses.
#pragma once

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/file_contents.h"

// The text of a section of the manual page `page` (such as "kvnx.1"), its
// font changes and its escaped hyphens undone; empty where it has none.
inline std::string manual_section(const std::string &page,
                                  const std::string &name) {
  const std::string text =
      file_text(std::string(KVNX_SOURCE_DIR) + "/docs/man/" + page);
  const size_t start = text.find("\n.SH " + name + "\n");
  if (start == std::string::npos)
    return "";
  const size_t end = text.find("\n.SH ", start + 1);
  std::string section = text.substr(start, end - start);
  section = std::regex_replace(section, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(section, std::regex(R"(\\-)"), "-");
}

// True when `word` stands in `text` as a word of its own.
inline bool has_word(const std::string &text, const std::string &word) {
  const std::string quoted =
      std::regex_replace(word, std::regex(R"([-.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_search(
      text, std::regex("(^|[^A-Za-z0-9_-])" + quoted + "($|[^A-Za-z0-9_-])"));
}

// "-s", "--symbols": the options that the indented lines of a help begin
// with.
inline std::set<std::string> help_options(const std::string &help) {
  std::set<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first < 2 || first == std::string::npos || line[first] != '-')
      continue;
    std::istringstream words(line.substr(first));
    for (std::string word; words >> word && word[0] == '-';) {
      if (word.back() == ',')
        word.pop_back();
      options.insert(word);
    }
  }
  return options;
}

// The options that a manual's OPTIONS section lists, each on the line after
// its .TP: "-o", "--output".
inline std::set<std::string> manual_options(const std::string &section) {
  std::set<std::string> options;
  std::istringstream lines(section);
  bool tagged = false;
  for (std::string line; std::getline(lines, line);) {
    if (tagged) {
      static const std::regex option(
          R"((^|[ "])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
      for (std::sregex_iterator at(line.begin(), line.end(), option), end;
           at != end; ++at)
        options.insert((*at)[2]);
    }
    tagged = line == ".TP";
  }
  return options;
}

// The exit statuses that a help's "Exit status:" sentence names, each a
// number followed by what it means ("0 when ...", "255 an error ...").
inline std::set<std::string> help_exit_statuses(const std::string &help) {
  std::set<std::string> statuses;
  const size_t from = help.find("Exit status:");
  if (from == std::string::npos)
    return statuses;
  const std::string said = help.substr(from, help.find(".\n", from) - from);
  static const std::regex status(R"((^|[:,;] |or |\n)(\d+) [a-z])");
  for (std::sregex_iterator at(said.begin(), said.end(), status), end;
       at != end; ++at)
    statuses.insert((*at)[2]);
  return statuses;
}

// The statuses that a manual's EXIT STATUS section lists, one per .B line.
inline std::set<std::string> manual_exit_statuses(const std::string &section) {
  std::set<std::string> statuses;
  static const std::regex status(R"(\n\.B (\d+)\n)");
  for (std::sregex_iterator at(section.begin(), section.end(), status), end;
       at != end; ++at)
    statuses.insert((*at)[1]);
  return statuses;
}
