// The floors of the source tree, read from its include lines. Each room of
// the product stands on a floor; a file includes from its own room or from
// a lower floor, never from a higher one nor from another room of its own
// floor, and no files or folders include each other round in a circle.
// The table below is the floor plan of docs/design.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Room {
  const char *folder;
  int floor;
};

// Lowest first. The program stands in floors of its own and includes
// nothing else; the tools stand above every platform, on the helpers that
// they share (common/).
const Room rooms[] = {
    {"program", 0},
    {"program/ground", 1},
    {"program/screen", 2},
    {"program/executable", 3},
    {"program/symbols", 3},
    {"program/run", 4},
    {"formats", 5},
    {"platform/emulated_pc", 6},
    {"platform/host", 7},
    {"platform/real_dos", 7},
    {"platform/web", 7},
    {"common", 8},
    {"pack", 9},
    {"report", 10},
    {"web", 11},
};

// Top folders that hold no product code, or code that may include any of
// it (the tests, the benchmarks).
const std::set<std::string> outside_rooms = {"bench",     "cmake", "docs",
                                             "packaging", "tests", "tools"};

fs::path source_root() { return fs::path(KVNX_SOURCE_DIR); }

bool is_source(const fs::path &path) {
  return path.extension() == ".h" || path.extension() == ".cpp";
}

std::string from_root(const fs::path &path) {
  return path.lexically_relative(source_root()).generic_string();
}

bool within(const std::string &path, const std::string &folder) {
  return path.size() > folder.size() && path.starts_with(folder) &&
         path[folder.size()] == '/';
}

// The room of a file by the longest folder that holds it.
const Room *room_of(const std::string &file) {
  const Room *found = nullptr;
  for (const Room &room : rooms)
    if (within(file, room.folder) &&
        (!found ||
         std::string(room.folder).size() > std::string(found->folder).size()))
      found = &room;
  return found;
}

// The folder a file counts in when circles are sought.
std::string folder_of_file(const std::string &file) {
  return fs::path(file).parent_path().generic_string();
}

// Every source file of the product's rooms, as a path from the root, and
// every top folder with sources that is neither a room nor outside them.
std::vector<std::string> product_files(std::vector<std::string> &strays) {
  std::vector<std::string> files;
  for (const fs::directory_entry &top : fs::directory_iterator(source_root())) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.starts_with(".") ||
        outside_rooms.count(name) || fs::exists(top.path() / "CMakeCache.txt"))
      continue;
    for (const fs::directory_entry &entry :
         fs::recursive_directory_iterator(top.path())) {
      if (!entry.is_regular_file() || !is_source(entry.path()))
        continue;
      const std::string file = from_root(entry.path());
      if (room_of(file))
        files.push_back(file);
      else
        strays.push_back(file);
    }
  }
  return files;
}

// The files of the tree that `file` includes with quotes; a name that is
// no file of the tree (a header the build makes) is left out.
std::vector<std::string> includes_of(const std::string &file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::ifstream in(source_root() / file);
  std::vector<std::string> found;
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, match, include_line))
      continue;
    const std::string name = match[1];
    if (fs::is_regular_file(source_root() / name))
      found.push_back(name);
    else if (fs::is_regular_file(source_root() / fs::path(file).parent_path() /
                                 name))
      found.push_back(
          (fs::path(file).parent_path() / name).lexically_normal().string());
  }
  return found;
}

using Graph = std::map<std::string, std::set<std::string>>;

// One circle of the graph as its nodes in order, or none.
std::optional<std::vector<std::string>> circle_in(const Graph &graph) {
  enum class Mark { unseen, open, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::optional<std::vector<std::string>> circle;
  std::function<void(const std::string &)> visit = [&](const std::string &n) {
    marks[n] = Mark::open;
    path.push_back(n);
    auto edges = graph.find(n);
    if (edges != graph.end())
      for (const std::string &next : edges->second) {
        if (circle)
          break;
        if (marks[next] == Mark::open) {
          auto from = std::find(path.begin(), path.end(), next);
          circle = std::vector<std::string>(from, path.end());
          circle->push_back(next);
        } else if (marks[next] == Mark::unseen) {
          visit(next);
        }
      }
    path.pop_back();
    marks[n] = Mark::done;
  };
  for (const auto &[node, edges] : graph)
    if (!circle && marks[node] == Mark::unseen)
      visit(node);
  return circle;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : " -> ") + name;
  return text;
}

struct Tree {
  std::vector<std::string> strays;
  std::vector<std::string> files;
  std::map<std::string, std::vector<std::string>> includes;
};

const Tree &tree() {
  static const Tree read = [] {
    Tree t;
    t.files = product_files(t.strays);
    for (const std::string &file : t.files)
      t.includes[file] = includes_of(file);
    return t;
  }();
  return read;
}

} // namespace

TEST(IncludeFloors, EveryProductFileStandsInARoom) {
  EXPECT_GT(tree().files.size(), 100u)
      << "the tree is not at " << KVNX_SOURCE_DIR;
  for (const std::string &file : tree().strays)
    ADD_FAILURE() << file << " lies in no room of the floor plan";
}

TEST(IncludeFloors, NoFileIncludesFromAHigherFloorOrANeighbouringRoom) {
  for (const auto &[file, included] : tree().includes) {
    const Room *from = room_of(file);
    for (const std::string &name : included) {
      const Room *to = room_of(name);
      if (to == from)
        continue;
      if (!to)
        ADD_FAILURE() << file << " includes " << name
                      << ", which lies in no room of the product";
      else if (to->floor >= from->floor)
        ADD_FAILURE() << file << " (" << from->folder << ", floor "
                      << from->floor << ") includes " << name << " ("
                      << to->folder << ", floor " << to->floor << ")";
    }
  }
}

TEST(IncludeFloors, NoCircleOfFilesOrFolders) {
  Graph files, folders;
  for (const auto &[file, included] : tree().includes)
    for (const std::string &name : included) {
      files[file].insert(name);
      if (folder_of_file(file) != folder_of_file(name))
        folders[folder_of_file(file)].insert(folder_of_file(name));
    }
  if (auto circle = circle_in(files))
    ADD_FAILURE() << "files include each other: " << joined(*circle);
  if (auto circle = circle_in(folders))
    ADD_FAILURE() << "folders include each other: " << joined(*circle);
}
