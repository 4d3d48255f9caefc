/*
 * Builds WCTP confirmation replies of a chosen shape and size. ManyPartReply picks the run of
 * parts for each ReplyShape and adds a success element for the nested and flat shapes.
 * WctpOperation then wraps the result in the operation and confirmation elements.
 */
#include "tests/support/many_part_replies.h"

namespace vltg::testing {
namespace {

const std::string kSuccess = "<wctp-ClientSuccess successCode=\"200\" successText=\"Accepted\"/>";

// The start of a tag of attributes filling about `bytes`, each of its own
// name; the caller closes it.
std::string ManyAttributes(const std::string& element, size_t bytes) {
  std::string text = "<" + element;
  // Adds numbered attributes until the text reaches `bytes`, so it can overshoot by up to one
  // attribute.
  for (size_t i = 0; text.size() < bytes; ++i) text += " a" + std::to_string(i) + "=\"\"";
  return text;
}

std::string Repeated(const std::string& unit, size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

}  // namespace

const char* ShapeName(ReplyShape shape) {
  switch (shape) {
    case ReplyShape::kNested: return "nested";
    case ReplyShape::kFlat: return "flat";
    case ReplyShape::kAttributes: return "attributes";
    case ReplyShape::kKeptAttributes: return "kept-attributes";
  }
  return "";
}

std::string ManyPartReply(ReplyShape shape, size_t bytes, bool success) {
  const std::string status = success ? "wctp-ClientSuccess" : "wctp-Failure";
  std::string parts;
  switch (shape) {
    case ReplyShape::kNested: {
      // Each level costs 7 bytes, 3 for "<a>" and 4 for "</a>"; 700 bytes gives depth 100, all
      // opened first and then all closed.
      const size_t depth = bytes / 7;
      parts = Repeated("<a>", depth * 3) + Repeated("</a>", depth * 4);
      break;
    }
    case ReplyShape::kFlat:
      parts = Repeated("<a/>", bytes);
      break;
    case ReplyShape::kAttributes:
      parts = ManyAttributes(status, bytes) + "/>";
      break;
    case ReplyShape::kKeptAttributes:
      // Half the bytes go to attributes and half to 7-byte empty comments inside the element,
      // which is then closed by name.
      parts = ManyAttributes(status, bytes / 2) + ">" + Repeated("<!---->", bytes / 2) + "</" + status + ">";
      break;
  }
  if (success && (shape == ReplyShape::kNested || shape == ReplyShape::kFlat)) parts += kSuccess;
  return WctpOperation(parts);
}

std::string WctpOperation(const std::string& parts) {
  return "<?xml version=\"1.0\"?>\n<wctp-Operation wctpVersion=\"wctp-dtd-v1r1\">\n<wctp-Confirmation>\n" + parts +
         "\n</wctp-Confirmation>\n</wctp-Operation>\n";
}

}  // namespace vltg::testing
