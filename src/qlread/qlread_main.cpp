// Entry point of qlread; everything but the process boundary lives in QlreadProcess.
#include <unistd.h>

#include <iostream>

#include "io/ProcessStart.h"
#include "qlread/QlreadProcess.h"

int main(int argc, char** argv) {
  // Output found closed still has /dev/null on descriptor 1, so that no dictionary lands there,
  // but is written to descriptor -1: what qlread prints goes nowhere, and that is a failure.
  const quillory::ClosedAtStart closed = quillory::PrepareProcess();
  return quillory::qlread::RunQlreadProcess(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
      closed.output ? -1 : STDOUT_FILENO, std::cerr, quillory::qlread::ProcessSurroundings(closed));
}
