// Entry point of qlread; everything but the process boundary lives in QlreadProcess.
#include <unistd.h>

#include <iostream>

#include "io/ProcessStart.h"
#include "qlread/QlreadProcess.h"

int main(int argc, char** argv) {
  quillory::PrepareProcess();
  return quillory::qlread::RunQlreadProcess(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), STDOUT_FILENO, std::cerr);
}
