// Writes synthetic 2.00 character data for the whole-process benchmarks (bench/run.sh).
//   kormo-gen-data data FILE MEGABYTES        one data file
//   kormo-gen-data character DIR MEGABYTES    DIR/base.txt and seven data files in DIR/Chara,
//                                             MEGABYTES in all
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "synthetic.h"

namespace {

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Usage() {
  std::fputs("usage: kormo-gen-data data FILE MEGABYTES | character DIR MEGABYTES\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string_view mode = argv[1];
  const std::filesystem::path target = argv[2];
  const double megabytes = std::atof(argv[3]);
  if (megabytes <= 0) return Usage();
  const auto bytes = static_cast<std::size_t>(megabytes * 1e6);
  if (mode == "data") {
    if (!WriteFile(target, kormo::bench::SyntheticData(bytes))) return 2;
    return 0;
  }
  if (mode != "character") return Usage();
  std::filesystem::create_directories(target / "Chara");
  std::string base = "2.00\r\nSynthetic\r\nChara\r\n";
  for (int i = 0; i < 7; ++i) {
    const std::string name = "data" + std::to_string(i) + ".txt";
    base += name + "\r\n";
    if (!WriteFile(target / "Chara" / name, kormo::bench::SyntheticData(bytes / 7, i + 1)))
      return 2;
  }
  base += "face.bmp\r\n\r\n\r\n\r\n";
  return WriteFile(target / "base.txt", base) ? 0 : 2;
}
