#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform {

// The steps of a safe write, in order; a test can make any one of them fail.
enum class WriteStep { kCreate, kWrite, kKeepPermissions, kSync, kRename };

// Writes a whole file so that a reader sees either the old bytes or the new,
// never a mix: a new file next to the old one, flushed to disk and renamed
// over it. The new file has no name until it is whole (where the file system
// allows), and what a killed writer left beside the target is taken away by
// the next write, so no kill leaves a file behind for long. The old file's
// permission bits carry over; its owner and group only where the writer may
// give them (root), else its group when the writer belongs to it, else the
// file becomes the writer's. A file reached through a symbolic link is
// replaced where it lies. With
// `replace` false an existing file is left alone and reported. A failure says
// what failed, in words; the old file is then untouched and nothing is left
// behind.
Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes, bool replace);

// For tests: the next write fails at this step as if the system refused it.
void FailNextWriteAt(std::optional<WriteStep> step);

// Reads a whole regular file of at most `limit` bytes; a failure says why
// not, in words.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit);

// Whether anything (a file, a directory, a dangling link) has that name.
bool NameExists(const std::string& path);
// Whether the name is a directory, or a link to one.
bool NamesDirectory(const std::string& path);

}  // namespace platform
