// Compiled into every test program that uses Firebird: once every test has run, stops and
// unloads the client library and its embedded engine, so that no library thread is still
// stopping while the process exits and the leak checker scans it.
#include <gtest/gtest.h>

#include "db/firebird/Client.h"

namespace orbisal::test {
namespace {

class FirebirdShutdown : public ::testing::Environment {
public:
    void TearDown() override { db::firebird::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const kFirebirdShutdown =
    ::testing::AddGlobalTestEnvironment(new FirebirdShutdown);

}  // namespace
}  // namespace orbisal::test
