#include "platform/sdl/font_locator.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace carrom {

namespace {
bool Readable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Searches a folder tree for the file name; font packages nest their files one or two deep.
std::string SearchTree(const std::filesystem::path& root, const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return {};
  if (Readable(root / file)) return (root / file).string();
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > 3) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().filename() == file && Readable(it->path())) return it->path().string();
  }
  return {};
}
}  // namespace

std::string FindFont(bool bold, const std::string& overrideDir) {
  const std::string file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::vector<std::filesystem::path> roots;
  if (!overrideDir.empty()) {
    // A file names the regular face; its bold sibling sits beside it.
    if (Readable(overrideDir) && !bold) return overrideDir;
    roots.push_back(Readable(overrideDir) ? std::filesystem::path(overrideDir).parent_path()
                                          : std::filesystem::path(overrideDir));
  }
  if (const char* env = std::getenv("CARROM_FONT_DIR"); env && *env) roots.emplace_back(env);
  if (const char* home = std::getenv("HOME"); home && *home) {
    roots.push_back(std::filesystem::path(home) / ".local/share/fonts");
    roots.push_back(std::filesystem::path(home) / ".fonts");
  }
  roots.emplace_back("/usr/share/fonts/truetype/dejavu");
  roots.emplace_back("/usr/share/fonts");
  roots.emplace_back("/usr/local/share/fonts");
  roots.emplace_back("/system/fonts");  // Android
  for (const auto& r : roots)
    if (auto found = SearchTree(r, file); !found.empty()) return found;
  // Without the bold face the regular one still reads well.
  return bold ? FindFont(false, overrideDir) : std::string{};
}

}  // namespace carrom
