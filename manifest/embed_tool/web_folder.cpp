/*
 * Lists a web build folder as WebFile records and then reads their contents. walk descends from
 * the root, following symbolic links and keying each file by its parent's key, and list_web_files
 * sorts the records by key. read_web_files then fills each record's content in parallel through
 * read_whole, so contents stay empty until that second call.
 */
#include "manifest/embed_tool/web_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "manifest/embed_tool/parallel.h"

namespace corvane::embed {
namespace fs = std::filesystem;
namespace {

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

Error folder_error(const fs::path& p, const std::string& why) {
  return error("cannot read folder " + quoted(p) + ": " + why);
}

Error file_error(const fs::path& p, const std::string& why) {
  return error("cannot read file " + quoted(p) + ": " + why);
}

// visited holds only the folders on the current descent, because real is erased on a successful
// return. A folder reached through links in two separate branches is walked twice under two keys,
// and only a folder that lies inside itself fails.
Result<void> walk(const fs::path& dir, const std::string& prefix, std::set<fs::path>& visited,
                  std::vector<WebFile>& out) {
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  if (ec) return folder_error(dir, ec.message());
  // A link back up the tree would otherwise be walked forever.
  if (!visited.insert(real).second) return folder_error(dir, "symbolic link loop");

  fs::directory_iterator it(dir, ec);
  if (ec) return folder_error(dir, ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path path = it->path();
    // The root has an empty prefix, so its index.html gets the key "/index.html" and app.js in its
    // folder assets gets "/assets/app.js".
    const std::string key = prefix + "/" + path.filename().string();
    const fs::file_status status = fs::status(path, ec);  // follows links
    if (fs::is_directory(status)) {
      auto r = walk(path, key, visited, out);
      if (!r) return r;
    } else if (fs::is_regular_file(status)) {
      out.push_back(WebFile{key, path, {}});
    } else if (status.type() == fs::file_type::not_found) {
      return file_error(path, "symbolic link to a missing file");
    } else {
      // Gives the status error when there was one; otherwise the entry is some other kind, such as
      // a socket or a device.
      return file_error(path, ec ? ec.message() : "neither a regular file nor a folder");
    }
    ec.clear();
  }
  // A listing that fails part way ends the loop with ec set, and that failure is reported rather
  // than returning a partial listing.
  if (ec) return folder_error(dir, ec.message());
  visited.erase(real);
  return success();
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Returns nothing on success and the system's message on failure. The fstat size is used only for
// the reservation. Reading runs until read returns zero, and interrupted reads are retried.
std::optional<std::string> read_whole(const fs::path& path, std::vector<std::uint8_t>& out) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::generic_category().message(errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return std::generic_category().message(errno);
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::generic_category().message(errno);
    }
    if (n == 0) return std::nullopt;
    out.insert(out.end(), chunk, chunk + n);
  }
}

}  // namespace

Result<std::vector<WebFile>> list_web_files(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return folder_error(folder, ec ? ec.message() : "does not exist");
  if (!fs::is_directory(status)) return folder_error(folder, "not a folder");

  std::vector<WebFile> files;
  std::set<fs::path> visited;
  auto r = walk(folder, "", visited, files);
  if (!r) return Error{r.error()};
  std::sort(files.begin(), files.end(),
            [](const WebFile& a, const WebFile& b) { return a.key < b.key; });
  return files;
}

Result<void> read_web_files(std::vector<WebFile>& files) {
  // There is one slot per file, so no two jobs write the same slot. The ordered scan afterwards
  // reports the first failure in key order, because the files arrive sorted.
  std::vector<std::optional<std::string>> failures(files.size());
  run_parallel(files.size(),
               [&](std::size_t i) { failures[i] = read_whole(files[i].path, files[i].content); });
  for (std::size_t i = 0; i < files.size(); ++i)
    if (failures[i]) return file_error(files[i].path, *failures[i]);
  return success();
}

}  // namespace corvane::embed
