#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/file_io.h"

namespace kormo::cli {

std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

ParsedArgs ParseArgs(const Args& args, const std::vector<OptionSpec>& specs) {
  ParsedArgs out;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.size() < 2 || a[0] != '-') {
      out.positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> inline_value;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      inline_value = a.substr(eq + 1);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs) {
      if (s.name == name) spec = &s;
    }
    if (spec == nullptr) throw EUsageError("unknown option: " + name);
    if (!spec->takes_value) {
      if (inline_value) throw EUsageError("option " + name + " takes no value");
      out.options[name] = "";
    } else if (inline_value) {
      out.options[name] = *inline_value;
    } else {
      if (i + 1 >= args.size()) throw EUsageError("option " + name + " needs a value");
      out.options[name] = args[++i];
    }
  }
  return out;
}

std::string ReadInput(const std::optional<std::string>& file) {
  if (file && !file->empty() && *file != "-") return ReadFileBytes(*file);
  InputStream input(file);
  std::string data;
  while (input.ReadMore(data, std::size_t{1} << 16)) {
  }
  return data;
}

InputStream::InputStream(const std::optional<std::string>& file) {
  if (file && !file->empty() && *file != "-") file_.emplace(*file);
}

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
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw EFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

}  // namespace kormo::cli
