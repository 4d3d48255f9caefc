#pragma once
// A test of the real HTTP and HTTPS cores, loaded from this program as the
// gateway loads them, with the test authority the only one trusted.
#include <gtest/gtest.h>

#include <optional>

#include "platform/netxfer/netxfer_library.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace vltg::testing {

class NxCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::LoadNetXferCores(); }
  static void TearDownTestSuite() { platform::UnloadNetXferCores(); }

  static const TestCertificates& Certificates() {
    static const TestCertificates certificates;  // made once
    return certificates;
  }

  void SetUp() override {
    directory_.Write("ca.pem", Certificates().AuthorityPem());
    trust_.emplace("SSL_CERT_FILE", (directory_ / "ca.pem").string());
  }

  TempDir directory_;
  std::optional<ScopedEnv> trust_;
};

}  // namespace vltg::testing
