#pragma once
// WCTP replies of many small parts, as a server could send them to make the
// client's reply scan long: an operation around a run of parts of about
// `bytes` bytes in all. With `success` the run is followed by (or, for the
// attribute shapes, is on) a wctp-ClientSuccess that the first scan finds;
// without it the reply holds a wctp-Failure at most, and the client scans it
// three times.
#include <cstddef>
#include <string>

namespace vltg::testing {

enum class ReplyShape {
  kNested,          // <a><a>...</a></a>: 7 bytes an element, 2 parts
  kFlat,            // <a/><a/>...: 4 bytes an element, 1 part
  kAttributes,      // one status element of many attributes a0="" a1="" ...
  kKeptAttributes,  // the same in half the bytes, then comments that each
                    // keep the element's name and attributes
};

const char* ShapeName(ReplyShape shape);

// A WCTP operation whose confirmation holds `parts`: five parts of its own.
std::string WctpOperation(const std::string& parts);

std::string ManyPartReply(ReplyShape shape, size_t bytes, bool success);

}  // namespace vltg::testing
