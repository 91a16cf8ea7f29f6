/*
 * Checks the cp1252 text helpers. They fold letter case for ASCII and for cp1252's own letters,
 * compare text ignoring case, convert to and from UTF-8, show control bytes as '?', and trim and
 * replace text.
 */
#include "platform/Text1252.h"

#include <gtest/gtest.h>

namespace orbisal::platform {
namespace {

TEST(Text1252, FoldsAsciiAndTheCp1252Letters) {
    const struct {
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E},
                 {0xFF, 0x9F}, {0xE0, 0xC0}, {0xF1, 0xD1}, {0xFE, 0xDE}};
    // Each pair is checked both ways: upper-casing the lower letter and lower-casing the upper
    // one.
    for (const auto& p : pairs) {
        EXPECT_EQ(UpperCase1252(static_cast<char>(p.lower)), static_cast<char>(p.upper))
            << +p.lower;
        EXPECT_EQ(LowerCase1252(static_cast<char>(p.upper)), static_cast<char>(p.lower))
            << +p.upper;
    }
    // Characters without a cp1252 counterpart stay as they are: ß, µ, ƒ, × and ÷.
    for (int c : {0xDF, 0xB5, 0x83, 0xD7, 0xF7, 0x31, 0x5F}) {
        EXPECT_EQ(UpperCase1252(static_cast<char>(c)), static_cast<char>(c)) << +c;
        EXPECT_EQ(LowerCase1252(static_cast<char>(c)), static_cast<char>(c)) << +c;
    }
}

TEST(Text1252, ComparesWithoutRegardToLetterCase) {
    EXPECT_TRUE(AnsiSameText(Cp1252("Almacén Peña"), Cp1252("ALMACÉN PEÑA")));
    EXPECT_TRUE(AnsiSameText(Cp1252("œuvre"), Cp1252("ŒUVRE")));
    // A trailing blank makes the texts differ; Trim is not applied.
    EXPECT_FALSE(AnsiSameText("Central", "Central "));
    // Case folding does not strip accents, so an accented letter never matches its plain letter.
    EXPECT_FALSE(AnsiSameText(Cp1252("Peña"), "Pena"));
    // Ordering follows the folded bytes: "abc" sorts before "ABD", and a longer text with an equal
    // prefix sorts after.
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
    EXPECT_EQ(AnsiCompareText(Cp1252("é"), Cp1252("É")), 0);
}

TEST(Text1252, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    // Starts at 1 because byte 0 would cut the text short when it is passed as a C string.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    // Every byte from 1 to 255 must map to some UTF-8 sequence and back to itself, including bytes
    // cp1252 leaves undefined.
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\x8A"), "€Š");
}

TEST(Text1252, MarksWhatCp1252CannotHold) {
    // Each code point cp1252 lacks, and each malformed sequence, becomes one '?'. The overlong
    // two-byte form gives two, one per byte.
    EXPECT_EQ(Utf8ToCp1252("a→b"), "a?b");      // outside the code page
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");     // truncated sequence
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");  // overlong form
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
}

// Every byte a terminal could act on becomes '?': CR, LF, ESC, BEL, NUL, DEL, and the bytes cp1252
// leaves undefined. Printable cp1252 letters and symbols pass through.
TEST(Text1252, VisibleTextShowsEveryControlAsAQuestionMark) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Tornillo 3/8\"", "Tornillo 3/8\""},
        {"Clavo\r\n 3 almacenes fueron procesados.", "Clavo?? 3 almacenes fueron procesados."},
        {"\x1b]0;titulo\x07\x1b[2J", "?]0;titulo??[2J"},
        {std::string("a\0b\x7f", 4), "a?b?"},
        // Undefined in cp1252: a terminal would read them as C1 controls (OSC, DCS, RI...).
        {"\x81\x8d\x8f\x90\x9d", "?????"},
        {Cp1252("Ñandú €"), Cp1252("Ñandú €")},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}

TEST(Text1252, TrimsBlanksAndControls) {
    // Trim removes tabs, CR and LF as well as spaces from both ends; an all-blank text gives "".
    EXPECT_EQ(Trim(" \t Oficina Central\r\n"), "Oficina Central");
    EXPECT_EQ(Trim("   "), "");
    // Replaces non-overlapping matches from left to right.
    EXPECT_EQ(ReplaceAll("a--b--", "--", "+"), "a+b+");
}

}  // namespace
}  // namespace orbisal::platform
