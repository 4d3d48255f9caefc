// The reply scan's pauses: a WCTP answer keeps its pause before every part
// and attribute; a reply of many parts asks for no more than the budget in
// all, still pumps the thread's messages at every step, and reads as it
// would with every pause. Pauses are recorded, not waited.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "gateway/wctp/kyr_inet_paging_comp.h"
#include "tests/support/many_part_replies.h"

namespace vltg {
namespace {

using testing::ReplyShape;
using testing::WctpOperation;
using Reply = std::pair<bool, std::string>;  // verdict, result lines

class ReplyScan : public ::testing::Test {
 protected:
  ReplyScan() { client_.SetSleep([this](int ms) { pauses_.push_back(ms); }); }

  Reply Read(const std::string& body) {
    pauses_.clear();
    TResultLines lines;
    const bool accepted = client_.ReadReply(body, *request_, lines);
    return {accepted, lines.Text()};
  }
  int PausedMs() const { return std::accumulate(pauses_.begin(), pauses_.end(), 0); }

  TKYRInetPagingComp client_;
  std::unique_ptr<TInetPageRequest> request_ = NewInetPageRequest();
  std::vector<int> pauses_;
};

TEST_F(ReplyScan, AWctpAnswerKeepsAPauseBeforeEveryPartAndAttribute) {
  // Eight parts, scanned for the success, the failure, then the error, whose
  // two attributes come on its tag and again on its text.
  EXPECT_EQ(Read(WctpOperation("<wctp-Error errorCode=\"500\" errorText=\"Internal\">Down</wctp-Error>")),
            (Reply{false, "Content=Down\r\nerrorCode=500\r\nerrorText=Internal\r\n"}));
  EXPECT_EQ(pauses_, std::vector<int>(8 + 8 + 8 + 2 + 2, 1));
}

TEST_F(ReplyScan, ManyPartsPauseWithinTheBudgetAndPumpAtEveryStep) {
  for (const ReplyShape shape :
       {ReplyShape::kNested, ReplyShape::kFlat, ReplyShape::kAttributes, ReplyShape::kKeptAttributes}) {
    for (const bool success : {false, true}) {
      SCOPED_TRACE(std::string(testing::ShapeName(shape)) + (success ? " with a success" : ""));
      const std::string body = testing::ManyPartReply(shape, 256 << 10, success);
      const auto [accepted, lines] = Read(body);
      EXPECT_EQ(accepted, success);
      // The budget's 1 ms steps, then 0 ms steps that only pump: at least one
      // for every part (each "<") and every attribute made.
      std::vector<int> expected(pauses_.size(), 0);
      std::fill_n(expected.begin(), TKYRInetPagingComp::kReplyPauseBudgetMs, 1);
      EXPECT_TRUE(pauses_ == expected);
      size_t attributes = 0;
      for (size_t at = 0; (at = body.find("=\"\"", at)) != std::string::npos; ++at) ++attributes;
      EXPECT_GE(pauses_.size(), static_cast<size_t>(std::count(body.begin(), body.end(), '<')) + attributes);
      if (attributes == 0) {
        EXPECT_EQ(lines, success ? "successCode=200\r\nsuccessText=Accepted\r\n" : "");
      } else {
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), attributes);
        EXPECT_EQ(lines.rfind("a0=\r\na10000=\r\na10001=\r\n", 0), 0u) << lines.substr(0, 40);
      }
    }
  }
}

TEST_F(ReplyScan, PastTheBudgetAnElementReadsAsWithEveryPause) {
  // Comments and text keep the element's attributes, a comment the content
  // before it, the start tag the text before it; the end tag the CDATA's.
  const std::string element =
      "Lead<wctp-Failure errorCode=\"402\" errorText=\"Bad PIN\"><!-- -->Unknown<![CDATA[raw]]></wctp-Failure>";
  const Reply expected{false,
                       "Content=Lead\r\nContent=raw\r\nContent=Unknown\r\nerrorCode=402\r\nerrorText=Bad PIN\r\n"};
  EXPECT_EQ(Read(WctpOperation(element)), expected);
  EXPECT_EQ(PausedMs(), static_cast<int>(pauses_.size()));
  std::string flat;
  for (int i = 0; i < 1000; ++i) flat += "<a/>";
  EXPECT_EQ(Read(WctpOperation(flat + element)), expected);
  EXPECT_EQ(PausedMs(), TKYRInetPagingComp::kReplyPauseBudgetMs);
}

}  // namespace
}  // namespace vltg
