#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format/HeadwordOrder.h"
#include "format/KeyWords.h"

namespace quillory {
namespace {

TEST(KeyWords, LoadBigEndianOrdersLikeTheBytesWithZeroFill) {
  EXPECT_EQ(LoadBigEndian("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0x0102030405060708U);
  EXPECT_EQ(LoadBigEndian("\xFF\x80zzzz", 2), 0xFF80000000000000U);  // reads only `count`
  EXPECT_EQ(LoadBigEndian("abc", 0), 0U);
}

TEST(KeyWords, FoldWordFoldsEachByteAsFoldByteDoes) {
  // Every byte value at every position, among neighbours that are capitals, 0x80 and up,
  // or the bytes just outside 'A'..'Z', so that a carry or borrow between bytes would show.
  std::mt19937 random(11);
  const std::string neighbours = "@AZ[`az{\x7F\x80\xC1\xDA\xFF ";
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t position = 0; position < 8; ++position) {
      for (int round = 0; round < 8; ++round) {
        unsigned char bytes[8];
        for (unsigned char& b : bytes) {
          b = static_cast<unsigned char>(neighbours[random() % neighbours.size()]);
        }
        bytes[position] = static_cast<unsigned char>(byte);
        std::uint64_t expected = 0;
        for (const unsigned char b : bytes) {
          expected = (expected << 8) | FoldByte(b);
        }
        ASSERT_EQ(FoldWord(LoadBigEndian(reinterpret_cast<const char*>(bytes), 8)), expected)
            << "byte " << byte << " at " << position;
      }
    }
  }
}

}  // namespace
}  // namespace quillory
