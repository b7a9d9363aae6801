// Stands in for the desktop's opener in the tests: writes the arguments it was started with, one
// per line, to the file named by its first argument. The file appears whole (written aside,
// then renamed), so a test that sees it can read it at once.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output-file [arguments...]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const std::string aside = target + ".part";
  std::FILE* out = std::fopen(aside.c_str(), "w");
  if (out == nullptr) {
    std::perror(aside.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    std::fprintf(out, "%s\n", argv[i]);
  }
  if (std::fclose(out) != 0 || std::rename(aside.c_str(), target.c_str()) != 0) {
    std::perror(target.c_str());
    return 1;
  }
  return 0;
}
