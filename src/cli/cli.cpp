/*
 * Moves bytes unchanged between the commands and a file or the standard streams, where an empty
 * name or "-" means standard input. Failures on the standard streams become EFailure with the
 * system's reason. Output is buffered by stdio, so FlushStdout is needed where its order against
 * stderr matters.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/file_io.h"

namespace kormo::cli {

std::string ReadInput(const std::string& file) {
  if (!file.empty() && file != "-") return ReadFileBytes(file);
  InputStream input(file);
  std::string data;
  while (input.ReadMore(data, std::size_t{1} << 16)) {
  }
  return data;
}

InputStream::InputStream(const std::string& file) {
  if (!file.empty() && file != "-") file_.emplace(file);
}

// Appends at most max bytes after what the buffer already holds, growing it first and then cutting
// it to what arrived. False means the end of input.
bool InputStream::ReadMore(std::string& buffer, std::size_t max) {
  const std::size_t old_size = buffer.size();
  buffer.resize(old_size + max);
  if (file_) {
    const std::size_t got = file_->Read(buffer.data() + old_size, max);
    buffer.resize(old_size + got);
    return got > 0;
  }
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data() + old_size, max);
    if (n >= 0) {
      buffer.resize(old_size + static_cast<std::size_t>(n));
      return n > 0;
    }
    if (errno == EINTR) continue;
    // Saved at once, since later calls may change errno before the message is built.
    const int error = errno;
    buffer.resize(old_size);
    throw EFailure(std::string("cannot read standard input: ") + std::strerror(error));
  }
}

namespace {

void WriteChecked(std::FILE* f, std::string_view bytes, const char* what) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::ferror(f)) {
    throw EFailure(std::string("cannot write to ") + what + ": " + std::strerror(errno));
  }
}

}  // namespace

void WriteStdout(std::string_view bytes) { WriteChecked(stdout, bytes, "standard output"); }

void WriteStderr(std::string_view bytes) { WriteChecked(stderr, bytes, "standard error"); }

void FlushStdout() {
  // Buffered bytes may fail only when flushed, so this can report errors that WriteStdout did not
  // see.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw EFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

}  // namespace kormo::cli
