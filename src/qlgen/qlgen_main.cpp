#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/RunQlgen.h"
#include "io/ProcessStart.h"

int main(int argc, char** argv) {
  quillory::PrepareProcess();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quillory::RunQlgenProcess(arguments, STDOUT_FILENO, std::cerr, isatty(STDERR_FILENO) == 1);
}
