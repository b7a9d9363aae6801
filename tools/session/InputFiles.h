#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace tools {

// Files the tools read from outside and write where they are told.

class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// All of a regular file of at most `maxBytes`. `what` names its kind in messages ("the
// scenario"). Refuses, naming the file: one that cannot be opened or read, a folder, anything
// that is not a regular file (a FIFO is not waited on, a device not read), and one larger than
// the limit (the message says the limit).
std::string readInputFile(const std::string& path, const std::string& what, std::size_t maxBytes);

// "1 MiB", "64 KiB", "300 bytes".
std::string sizeText(std::size_t bytes);

// Why `name` cannot name a file written into the output folder, or "" when it can: it must be a
// plain file name, which can neither leave the folder nor go through a link in it.
std::string outputNameProblem(const std::string& name);

// Why `folder` cannot take output files, or "" when it can: it must be an existing folder.
std::string outputFolderProblem(const std::string& folder);

// Writes the file `name` (a plain name, see above) into `folder` ("" for the current one):
// `write` is given a path in a fresh private folder inside `folder` to write it to and returns
// what went wrong, or ""; the finished file is then renamed over `name`. No link, at the name
// or anywhere else, is ever followed, and a failed write leaves what was there. Returns what
// went wrong, or "".
std::string writeIntoFolder(const std::string& folder, const std::string& name,
                            const std::function<std::string(const std::string& path)>& write);

}  // namespace tools
