/*
 * Prepares the process, then passes the arguments to RunQlimport, whose result becomes the exit
 * status.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "io/ProcessStart.h"
#include "qlimport/RunQlimport.h"

int main(int argc, char** argv) {
  quillory::PrepareProcess();
  // An argc of 0 gives an empty list instead of a range that starts past its end.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quillory::RunQlimport(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
