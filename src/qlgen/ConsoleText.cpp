#include "qlgen/ConsoleText.h"

namespace quillory {

// Every line is flushed, so progress shows before the phase behind it starts.
void PrintBanner(std::ostream& out) {
  out << PRODUCT_NAME << std::endl;
  out << "Version : " << VERSION_NUMBER << std::endl;
  out << "Build   : " << BUILD_NUMBER << std::endl;
  out << std::endl;
}

void PrintUsage(std::ostream& out) {
  out << "Usage:" << std::endl;
  out << "\tqlgen sourcefile [-i] [-gbk]" << std::endl;
  out << "\t\t-i\tIgnore case" << std::endl;
}

}  // namespace quillory
