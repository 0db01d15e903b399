/*
 * Prepares the process, then hands qlgen's arguments to RunQlgenProcess.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "io/ProcessStart.h"
#include "qlgen/RunQlgen.h"

int main(int argc, char** argv) {
  quillory::PrepareProcess();
  // With argc 0 there is no program name to skip.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quillory::RunQlgenProcess(arguments, STDOUT_FILENO, std::cerr, isatty(STDERR_FILENO) == 1);
}
