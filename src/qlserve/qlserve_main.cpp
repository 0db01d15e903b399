// Entry point of qlserve; everything but the process boundary lives in the server library.
#include <iostream>
#include <string>
#include <vector>

#include "io/ProcessStart.h"
#include "qlserve/RunQlserve.h"

int main(int argc, char** argv) {
  quillory::PrepareProcess();
  return quillory::server::RunQlserve(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout, std::cerr);
}
