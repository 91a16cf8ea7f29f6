/*
 * Checks that TStringList::IndexOf returns the first match, ignoring case unless CaseSensitive is
 * set, and that Text ends every item with CRLF, the last one too.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include "platform/Text1252.h"

namespace orbisal::platform {
namespace {

TEST(StringList, FindsTheFirstItemWithoutRegardToCase) {
    TStringList list{"Central", Cp1252("Sucursal Peña"), "CENTRAL"};
    EXPECT_EQ(list.IndexOf("central"), 0);
    EXPECT_EQ(list.IndexOf(Cp1252("SUCURSAL PEÑA")), 1);
    EXPECT_EQ(list.IndexOf("Norte"), -1);
    list.CaseSensitive = true;
    EXPECT_EQ(list.IndexOf("CENTRAL"), 2);
    EXPECT_EQ(list.Text(), Cp1252("Central\r\nSucursal Peña\r\nCENTRAL\r\n"));
}

}  // namespace
}  // namespace orbisal::platform
