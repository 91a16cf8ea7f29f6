// Compiled into every test program that uses Firebird: once every test has run, stops and
// unloads the client library and its embedded engine, as the program does at its end, so that
// the leak check at exit meets the process as the program leaves it.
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
