// Entry point of qlread; everything but the process boundary lives in RunQlread.
#include <iostream>

#include "reader/RunQlread.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return quillory::RunQlread(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
