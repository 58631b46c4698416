#pragma once
// Keeping a library's own printing out of a command's output.

namespace pajak::files {

// Keeps what a library prints on its own (on standard output or standard error, `fd`) out of
// the command's output while it is held: the data layer reports what went wrong in its own
// words, one line.
class LibraryQuiet {
public:
    explicit LibraryQuiet(int fd);
    ~LibraryQuiet();
    LibraryQuiet(const LibraryQuiet&) = delete;
    LibraryQuiet& operator=(const LibraryQuiet&) = delete;

private:
    int fd_;
    int saved_ = -1;
};

} // namespace pajak::files
