// Files and paths. Paths inside the program are GBK and may use '\' or '/'; they are converted to
// UTF-8 with '/' only at the file-system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The folder of the running executable, in GBK, ending with '/'.
const std::string& ProgramFolder();

// '\' -> '/'.
std::string NormalizeSlashes(std::string_view path);

// The file-system form of a program path: UTF-8 with '/'.
std::string NativePath(std::string_view gbkPath);

// Splits like the C run-time's path split: "C:" drive, folder with its trailing separator,
// title without extension, extension with its dot. Either separator is accepted; a dot only counts
// as an extension inside the last component.
struct PathParts {
  std::string drive;
  std::string folder;
  std::string title;
  std::string ext;
};
PathParts SplitPath(std::string_view path);

// Joins with exactly one '/' between the parts (an empty part adds nothing).
std::string PathJoin(std::string_view a, std::string_view b);

// Folder of a path with its trailing '/', or "" when the path has no folder.
std::string FolderOf(std::string_view path);
// Last component of a path.
std::string FileNameOf(std::string_view path);

// The regular files directly inside a folder, as GBK paths with '/' in the order of their names;
// empty when the folder cannot be read.
std::vector<std::string> FilesInFolder(std::string_view folder);

bool FileExists(std::string_view path);    // a regular file
bool IsExecutableFile(std::string_view path);  // a regular file this user may run
bool FolderExists(std::string_view path);  // a directory
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool CreateFolderChain(std::string_view path);
bool RemoveFile(std::string_view path);
std::optional<std::uint64_t> FileSize(std::string_view path);

// Whole-file I/O. Reading fails (nullopt) when the file is missing, unreadable or longer than
// `maxBytes`. Writing goes through a temporary file and a rename, so a reader never sees half a file.
std::optional<std::string> ReadWholeFile(std::string_view path, std::size_t maxBytes = std::size_t(64) << 20);
bool WriteWholeFile(std::string_view path, std::string_view data);
bool AppendToFile(std::string_view path, std::string_view data);

}  // namespace plat
