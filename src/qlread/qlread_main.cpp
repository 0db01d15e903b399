// Entry point of qlread; everything but the process boundary lives in RunQlread.
#include <iostream>

#include "qlread/RunQlread.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return quillory::RunQlread(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout, std::cerr);
}
