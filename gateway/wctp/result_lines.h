#pragma once
// The WCTP client's result lines: "name=value" texts kept in ascending order
// without regard to ASCII case; a line equal, case aside, to one already held
// is not added.
#include <set>
#include <string>
#include <string_view>

namespace vltg {

class TResultLines {
 public:
  struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // A tree, not a sorted array: a reply's lines may come in any order, and
  // inserting thousands in front of each other would cost their square.
  using Set = std::set<std::string, LessIgnoringCase>;

  // False when an equal line is already held.
  bool Add(std::string_view line);
  const Set& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  // Every line followed by CR LF; empty without lines.
  std::string Text() const;

 private:
  Set lines_;
};

}  // namespace vltg
