// Parameters: their Delphi-shaped accessors and the integer reader they share with the run.
#include "db/DAIBCParams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/DAErrors.h"

namespace orbisal::db {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The accessors read null as the Delphi components do, as the type's zero; the reader below
// them keeps it apart, and a value beyond 32 bits is refused naming the parameter.
TEST(Params, TheAccessorsReadNullAsZeroAndTheReaderKeepsItApart) {
    TkavDAParam p("DIAS");
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.AsString(), "");
    EXPECT_EQ(p.AsInteger(), 0);
    EXPECT_EQ(p.AsLargeInt(), 0);
    EXPECT_EQ(p.AsFloat(), 0);
    EXPECT_FALSE(p.AsBoolean());
    EXPECT_EQ(p.AsDateTime(), platform::TDateTime{});
    EXPECT_EQ(ReadInteger(p.Value(), "DIAS"), std::nullopt);
    p.SetAsInteger(0);
    EXPECT_EQ(ReadInteger(p.Value(), "DIAS"), 0);
    p.SetAsLargeInt(std::int64_t{1} << 40);
    EXPECT_THAT(
        [&] { p.AsInteger(); },
        ThrowsMessage<EDatabaseError>(StrEq("Value of parameter DIAS out of the integer range")));
}

}  // namespace
}  // namespace orbisal::db
