#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Every data path of the game goes through here. The data was laid out on a system whose file
// names ignore case and whose separator is a backslash, so paths such as "Data\Levels\Test.lvl"
// appear in data files and code alike. The resolver turns backslashes into slashes and, when the
// path does not exist as spelled, matches it folder by folder (and the final name) without
// regard to case. Relative paths are relative to the working directory.
namespace platform {

// Backslashes become slashes; nothing else changes.
std::string NormalizeSlashes(std::string_view path);

// For reading: the path as spelled when it exists, else the existing path that matches it
// without regard to case, else (nothing matches) the slash-normalised path, so the caller's open
// fails with the name it asked for.
std::string ResolvePath(std::string_view path);

// For writing: the existing folders are matched as for reading, so a file written to
// "data/config/x" lands in an existing "Data/Config" instead of a second folder of another case.
// The final name matches an existing entry of another case; a new name is kept as given, and so
// is everything from the first folder that does not exist.
std::string ResolvePathForWrite(std::string_view path);

// True when the path resolves to an existing entry that is not a folder.
bool FileExists(std::string_view path);

// True when the path resolves to a regular file, links followed: not a folder, a device or a
// pipe, which a loader must never open (a pipe or a terminal would hold it waiting).
bool IsRegularFile(std::string_view path);

// True when a name joined to a data folder stays inside it: relative, no ".." part, no drive
// and no control characters; either slash separates. The empty name is the folder itself. Every
// name that reaches a path from a data file or the network is checked with this.
bool StaysInsideFolder(std::string_view name);

// True when the path resolves to an existing folder.
bool DirectoryExists(std::string_view path);

// Replaces names with the names of the folder's entries (files and folders, without "." and
// ".."), sorted by byte order. False (names emptied) when the folder does not exist or cannot be
// read.
bool ListDirectory(std::string_view folder, std::vector<std::string>& names);

// Creates the folder and any missing parents; existing parents are matched without regard to
// case. True when the folder exists afterwards.
bool CreateDirectories(std::string_view folder);

// std::fopen through the resolver: modes that write or append ("w", "a", and their "+" and "b"
// forms) resolve for writing, the others for reading. Null on failure, like std::fopen.
std::FILE* OpenFile(std::string_view path, const char* mode);

// Writes a file whole or not at all, through the resolver for writing. `write` fills a new
// temporary file in the target's folder; when it returns true and every byte is on the disk, the
// temporary takes the target's name in one rename, so the game (or a crash in the middle) finds
// either the old file or the new one, never a part of one. When the folder cannot be written,
// `write` returns false, or a write, flush or the rename fails, the temporary is removed, the old
// file stays as it was and the result is false, with the cause in `reason` when one is given.
// A new file gets the usual permissions; a replaced one keeps its own.
bool WriteFileWhole(std::string_view path, const std::function<bool(std::FILE*)>& write,
                    std::string* reason = nullptr);

// Opens a stream through the resolver (std::ios::in, or std::ios::out, is always added). True
// when the stream is open.
bool OpenInput(std::ifstream& stream, std::string_view path,
               std::ios::openmode mode = std::ios::in);
bool OpenOutput(std::ofstream& stream, std::string_view path,
                std::ios::openmode mode = std::ios::out | std::ios::trunc);

}  // namespace platform
