// kvnx-report's walk over trees made at random in a scratch folder: names
// of any bytes, files, FIFOs, links to files, to directories above and
// beside, links that lead nowhere or to themselves, and depth. Whatever the
// tree, the walk ends, and what it finds is what the rules of the manual
// give for that tree, in their order.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "report/program_walk.h"
#include "tests/support/report_cases.h"

namespace {

struct Node {
  enum Kind { directory, file, fifo, link } kind = file;
  std::string name;
  std::string target; // a link's text
  // What a link leads to, as the walk sees it through stat.
  enum Leads {
    to_file,
    to_directory,
    to_fifo,
    nowhere,
    to_itself
  } leads = to_file;
  std::vector<std::unique_ptr<Node>> children;
};

class TreeMaker {
public:
  explicit TreeMaker(unsigned seed) : random_(seed) {}

  std::unique_ptr<Node> tree() {
    auto root = std::make_unique<Node>();
    root->kind = Node::directory;
    fill(*root, 0);
    return root;
  }

private:
  unsigned below(unsigned n) { return unsigned(random_() % n); }

  // Names of every kind the walk meets: plain, any byte but the solidus
  // and NUL, a leading full stop, ".EXE" in any case or nearly so.
  std::string name() {
    static const char *const ends[] = {".EXE", ".exe", ".ExE", ".EXE.bak",
                                       ".EX",  "EXE",  "",     ".COM"};
    std::string text;
    const unsigned length = below(6);
    for (unsigned i = 0; i < length; ++i) {
      char c = below(3) == 0 ? char(1 + below(255)) : char('A' + below(26));
      text += c == '/' ? '_' : c;
    }
    if (below(5) == 0)
      text = "." + text;
    text += ends[below(8)];
    return text == "." || text == ".." || text.empty() ? "X.EXE" : text;
  }

  // A link's text: a sibling file or directory, the parent or the root of
  // the tree (a loop), nothing, or itself.
  void aim(Node &link, const Node &dir, unsigned depth) {
    const unsigned choice = below(6);
    link.kind = Node::link;
    if (choice == 0 && depth > 0) {
      link.target = "..";
      link.leads = Node::to_directory;
    } else if (choice == 1) {
      link.target = depth ? ".." : ".";
      for (unsigned i = 1; i < depth; ++i)
        link.target += "/..";
      link.leads = Node::to_directory;
    } else if (choice == 2) {
      link.target = "gone";
      link.leads = Node::nowhere;
    } else if (choice == 3) {
      link.target = link.name;
      link.leads = Node::to_itself;
    } else {
      for (const auto &other : dir.children)
        if (other->kind != Node::link) {
          link.target = other->name;
          link.leads = other->kind == Node::directory ? Node::to_directory
                       : other->kind == Node::fifo    ? Node::to_fifo
                                                      : Node::to_file;
          return;
        }
      link.target = "gone";
      link.leads = Node::nowhere;
    }
  }

  void fill(Node &dir, unsigned depth) {
    const unsigned count = below(depth < 6 ? 6 : 1) + (depth == 0 ? 2 : 0);
    for (unsigned i = 0; i < count; ++i) {
      auto child = std::make_unique<Node>();
      child->name = name();
      bool taken = false;
      for (const auto &other : dir.children)
        taken = taken || other->name == child->name;
      if (taken)
        continue;
      const unsigned kind = below(10);
      if (kind < 3 && depth < 6) {
        child->kind = Node::directory;
        fill(*child, depth + 1);
      } else if (kind == 3) {
        child->kind = Node::fifo;
      } else if (kind < 6) {
        aim(*child, dir, depth);
      }
      dir.children.push_back(std::move(child));
    }
  }

  std::mt19937 random_;
};

void lay_out(const Node &dir, const std::string &path) {
  for (const auto &child : dir.children) {
    const std::string at = path + "/" + child->name;
    switch (child->kind) {
    case Node::directory:
      ASSERT_EQ(mkdir(at.c_str(), 0700), 0) << at;
      lay_out(*child, at);
      break;
    case Node::fifo:
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << at;
      break;
    case Node::link:
      ASSERT_EQ(symlink(child->target.c_str(), at.c_str()), 0) << at;
      break;
    default:
      FILE *file = fopen(at.c_str(), "wb");
      ASSERT_NE(file, nullptr) << at;
      fclose(file);
    }
  }
}

bool exe_name(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string end = name.substr(name.size() - 4);
  for (char &c : end)
    c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  return end == ".EXE";
}

std::string because(const char *what, int error) {
  return std::string(what) + ": " + strerror(error);
}

// What the manual's rules find in a directory: its names in byte order, a
// directory searched in its turn, a link to one not followed, a file or a
// link to one whose name ends in .EXE in any case taken, and said why not
// where it is no regular file or leads nowhere.
void expected_in(const Node &dir, const std::string &path,
                 std::vector<std::string> &found) {
  std::vector<const Node *> children;
  for (const auto &child : dir.children)
    children.push_back(child.get());
  std::sort(children.begin(), children.end(),
            [](const Node *a, const Node *b) { return a->name < b->name; });
  for (const Node *child : children) {
    const std::string at = path + "/" + child->name;
    if (child->kind == Node::directory) {
      expected_in(*child, at, found);
      continue;
    }
    if (!exe_name(child->name))
      continue;
    const Node::Leads leads = child->kind == Node::link   ? child->leads
                              : child->kind == Node::fifo ? Node::to_fifo
                                                          : Node::to_file;
    if (leads == Node::to_file)
      found.push_back(at);
    else if (leads == Node::to_fifo)
      found.push_back(at + ": not a regular file: a FIFO");
    else if (leads == Node::nowhere)
      found.push_back(at + ": " + because("cannot follow the link", ENOENT));
    else if (leads == Node::to_itself)
      found.push_back(at + ": " + because("cannot follow the link", ELOOP));
  }
}

// Each file once, by device and inode, where the first path reaches it:
// a link, or a PATH that names a file the walk finds too, adds no row.
std::vector<std::string> each_file_once(const std::vector<std::string> &lines) {
  std::vector<std::string> kept;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string &line : lines) {
    struct stat st {};
    if (::stat(line.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !seen.insert({st.st_dev, st.st_ino}).second)
      continue;
    kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> lines_of(const std::vector<FoundProgram> &found) {
  std::vector<std::string> lines;
  for (const FoundProgram &f : found)
    lines.push_back(f.problem.empty() ? f.path : f.path + ": " + f.problem);
  return lines;
}

size_t depth_of(const Node &dir) {
  size_t deepest = 0;
  for (const auto &child : dir.children)
    if (child->kind == Node::directory)
      deepest = std::max(deepest, 1 + depth_of(*child));
  return deepest;
}

TEST(ReportWalkProperty, ATreeMadeAtRandomGivesWhatTheRulesSay) {
  std::string seen; // every line found, to see that the trees hold each case
  size_t deepest = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("tree " + std::to_string(seed));
    TempTree scratch;
    const std::unique_ptr<Node> tree = TreeMaker(seed).tree();
    const std::string root = scratch.path("t");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    lay_out(*tree, root);
    std::vector<std::string> expected;
    expected_in(*tree, root, expected);
    // A file named on the command line is taken whatever its name.
    std::vector<std::string> paths = {root};
    for (const auto &child : tree->children)
      if (child->kind == Node::file) {
        paths.push_back(root + "/" + child->name);
        expected.push_back(paths.back());
        break;
      }
    std::vector<FoundProgram> found;
    std::string directory_problems;
    find_programs(paths, found,
                  [&](const std::string &path, const std::string &problem) {
                    directory_problems += path + ": " + problem + "\n";
                  });
    EXPECT_EQ(directory_problems, "");
    expected = each_file_once(expected);
    EXPECT_EQ(lines_of(found), expected);
    for (const std::string &line : expected)
      seen += line + "\n";
    deepest = std::max(deepest, depth_of(*tree));
  }
  for (const char *problem :
       {"a FIFO", "No such file", "Too many levels", ".EXE\n", ".exe\n"})
    EXPECT_NE(seen.find(problem), std::string::npos) << problem;
  EXPECT_GE(deepest, 5u);
}

} // namespace
