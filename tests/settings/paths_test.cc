/*
 * Checks how ExtractWord picks a field by number, counting from 1, and gives empty text for
 * numbers outside the range.
 */
#include "settings/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExtractWord, FieldsLieBetweenDelimiters) {
  const std::string text = "/D:E:\\BBS\\";
  EXPECT_EQ(ExtractWord(text, ':', 1), "/D");
  EXPECT_EQ(ExtractWord(text, ':', 2), "E");
  EXPECT_EQ(ExtractWord(text, ':', 3), "\\BBS\\");
  EXPECT_EQ(ExtractWord(text, ':', 4), "");
  EXPECT_EQ(ExtractWord(text, ':', 200), "");
  EXPECT_EQ(ExtractWord(text, ':', 0), "");
  EXPECT_EQ(ExtractWord("whole", ':', 1), "whole");
  EXPECT_EQ(ExtractWord("whole", ':', 2), "");
  // Adjacent delimiters enclose an empty field that still counts, so "b" is third.
  EXPECT_EQ(ExtractWord("a::b", ':', 2), "");
  EXPECT_EQ(ExtractWord("a::b", ':', 3), "b");
}

}  // namespace
