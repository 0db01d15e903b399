// The fixed console texts of qlgen: the banner printed at every start and the usage text.
#pragma once

#include <ostream>

namespace quillory {

inline constexpr const char* PRODUCT_NAME = "Quillory Dictionary Generator";
inline constexpr double VERSION_NUMBER = 0.5;
inline constexpr long BUILD_NUMBER = 20081008;

void PrintBanner(std::ostream& out);
void PrintUsage(std::ostream& out);

}  // namespace quillory
