/*
 * Add searches the set once and reuses the found position as the insertion hint; Text joins the
 * lines in set order.
 */
#include "gateway/wctp/result_lines.h"

#include <algorithm>

#include "platform/base/ascii_text.h"

namespace vltg {

bool TResultLines::LessIgnoringCase::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Comparing as unsigned char sorts bytes 0x80 and up after all ASCII.
    return static_cast<unsigned char>(platform::AsciiLower(x)) < static_cast<unsigned char>(platform::AsciiLower(y));
  });
}

bool TResultLines::Add(std::string_view line) {
  const auto at = lines_.lower_bound(line);
  // At the first held line not less than it, "A=1" against held "a=1" is not less either way, so
  // it counts as equal.
  if (at != lines_.end() && !lines_.key_comp()(line, *at)) return false;
  lines_.emplace_hint(at, line);
  return true;
}

std::string TResultLines::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace vltg
