// The unit tests' process set-up, as main does for the program: libcurl is
// started before any test (and any thread) runs.
#include <gtest/gtest.h>

#include "net/http_client.hpp"

namespace {

class HttpSetUp : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(kestrune::net::start_http()); }
};

[[maybe_unused]] testing::Environment* const http_set_up = testing::AddGlobalTestEnvironment(new HttpSetUp);

}  // namespace
