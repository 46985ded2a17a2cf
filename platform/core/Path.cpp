/*
 * Splits and joins GBK paths, and carries out file operations on their UTF-8 form. Splitting rests
 * on one scan that steps over two-byte characters to find where the last component starts.
 * File-system calls take their names through NativePath, which fixes the slashes while the text is
 * still GBK and converts afterwards. Failures come back as false, nullopt or a shorter list, with
 * no error text. Whole-file writes build a temporary file first, while appends go straight to the
 * target.
 */
#include "platform/core/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Gbk.h"

namespace plat {

namespace {
bool IsSep(char c) { return c == '/' || c == '\\'; }

// Index just past the last separator, scanning GBK so that a trail byte 0x5C is not taken for '\'.
std::size_t LastComponentStart(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsGbkLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (IsSep(path[i])) start = i + 1;
  }
  // Gives 0 when there is no separator and path.size() when the path ends with one; PathJoin
  // relies on the latter.
  return start;
}
}  // namespace

std::string NormalizeSlashes(std::string_view path) {
  std::string out(path);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsGbkLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

std::string NativePath(std::string_view gbkPath) { return GbkToUtf8(NormalizeSlashes(gbkPath)); }

std::vector<std::string> FilesInFolder(std::string_view folder) {
  std::string dir = NormalizeSlashes(folder);
  // Testing the last byte is enough here, because '/' (0x2F) lies below the range of GBK trail
  // bytes.
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::vector<std::string> paths;
  std::error_code ec;
  // The error_code forms keep this from throwing on file-system errors: a folder that cannot be
  // opened gives an empty list, and a failed step ends the loop with the names found so far.
  for (std::filesystem::directory_iterator it(NativePath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) paths.push_back(Utf8ToGbk(it->path().filename().string()));
  }
  // Sorted as GBK bytes, before the shared folder prefix is added.
  std::sort(paths.begin(), paths.end());
  for (std::string& path : paths) path.insert(0, dir);
  return paths;
}

const std::string& ProgramFolder() {
  static const std::string folder = [] {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("./");
    std::string gbk = Utf8ToGbk(exe);
    return FolderOf(gbk);
  }();
  return folder;
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  std::size_t start = LastComponentStart(path);
  parts.folder = std::string(path.substr(0, start));
  std::string_view name = path.substr(start);
  // The last dot decides: "a.tar.gz" gives "a.tar" and ".gz", and ".ini" gives an empty title.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    parts.title = std::string(name);
  } else {
    parts.title = std::string(name.substr(0, dot));
    parts.ext = std::string(name.substr(dot));
  }
  return parts;
}

std::string PathJoin(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  // True when `a` already ends with a separator, so "d/" and "/x" join as "d/x".
  bool aSep = LastComponentStart(a) == a.size();
  std::size_t skip = 0;
  while (skip < b.size() && IsSep(b[skip])) ++skip;
  if (!aSep) out.push_back('/');
  out.append(b.substr(skip));
  return out;
}

std::string FolderOf(std::string_view path) { return std::string(path.substr(0, LastComponentStart(path))); }

std::string FileNameOf(std::string_view path) { return std::string(path.substr(LastComponentStart(path))); }

bool FileExists(std::string_view path) {
  struct stat st{};
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(std::string_view path) {
  // The regular-file test comes first because X_OK also succeeds on a folder that may be searched.
  return FileExists(path) && access(NativePath(path).c_str(), X_OK) == 0;
}

bool FolderExists(std::string_view path) {
  struct stat st{};
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderChain(std::string_view path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  // Makes each prefix in turn, parents first: "/a/b" tries "/a", then "/a/b". Starting at 1 passes
  // over a leading '/'.
  for (std::size_t i = 1; i <= native.size(); ++i) {
    if (i != native.size() && native[i] != '/') continue;
    std::string prefix = native.substr(0, i);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported when a plain file has the name, so the final check confirms a folder.
  struct stat st{};
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::string_view path) { return unlink(NativePath(path).c_str()) == 0; }

std::optional<std::uint64_t> FileSize(std::string_view path) {
  struct stat st{};
  if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> ReadWholeFile(std::string_view path, std::size_t maxBytes) {
  int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  struct stat st{};
  // The size is just a hint for reserving memory; the limit is enforced on the bytes read below,
  // which also covers a file that grows meanwhile.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxBytes)
    data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    if (data.size() + static_cast<std::size_t>(got) > maxBytes) {
      close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<std::size_t>(got));
  }
  close(fd);
  return data;
}

namespace {
// write may take fewer bytes than asked, so this loops until all are written, and retries when a
// signal interrupts.
bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

bool WriteWholeFile(std::string_view path, std::string_view data) {
  std::string native = NativePath(path);
  // The temporary file sits beside the target, since rename cannot cross file systems; process and
  // thread ids keep simultaneous writers apart.
  std::string temp = native + ".tmp" + std::to_string(getpid()) + "." + std::to_string(gettid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  // close stands first so that it runs even after a failed write; its own error also counts as
  // failure.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), native.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

bool AppendToFile(std::string_view path, std::string_view data) {
  // O_APPEND puts each write at the current end of the file. A failure midway can leave part of
  // the data there.
  int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  return close(fd) == 0 && ok;
}

}  // namespace plat
