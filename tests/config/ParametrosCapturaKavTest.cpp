/*
 * Tests TkavParametrosCaptura, which holds NAME=value lines. SetTexto and LoadArchivo parse text
 * into entries, GetParam looks names up case-insensitively unless switched, SetParam replaces or
 * appends, and GetTexto rebuilds the text with CRLF endings. It also covers the SplitTexto and
 * IsNumerico helpers.
 */
#include "config/ParametrosCapturaKav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::config {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::vector<std::string> Names(const TkavParametrosCaptura& p) {
    std::vector<std::string> names;
    // Collects every entry's name by index, in order.
    for (int i = 0; i < p.GetNumParams(); ++i) names.push_back(p.GetParamNombre(i));
    return names;
}

TEST(ParametrosTexto, SplitsLinesAtEveryKindOfLineEnd) {
    // CRLF, LF and CR all split lines; an empty line becomes an entry with an empty name, and
    // GetTexto writes CRLF after every entry, including the last.
    const char* texts[] = {"A=1\r\nB=2\r\n\r\nC=3", "A=1\nB=2\n\nC=3\n", "A=1\rB=2\r\rC=3\r"};
    for (const char* text : texts) {
        TkavParametrosCaptura p;
        p.SetTexto(text);
        EXPECT_EQ(p.GetNumParams(), 4) << text;
        EXPECT_EQ(Names(p), (std::vector<std::string>{"A", "B", "", "C"})) << text;
        EXPECT_EQ(p.GetParam("c"), "3");
        EXPECT_EQ(p.GetTexto(), "A=1\r\nB=2\r\n\r\nC=3\r\n");
    }
}

TEST(ParametrosTexto, ANulByteEndsTheText) {
    TkavParametrosCaptura p;
    // The length of 17 includes the NUL and what follows; parsing stops at the NUL, so only A and
    // B exist.
    p.SetTexto(std::string("A=1\r\nB=2x\0C=3\r\nD=4", 17));
    EXPECT_EQ(p.GetNumParams(), 2);
    EXPECT_EQ(p.GetParam("B"), "2x");
    EXPECT_EQ(p.GetParam("C"), "");
}

TEST(ParametrosTexto, NamesAreTakenAsTheyStand) {
    TkavParametrosCaptura p;
    // The leading space stays part of the name, so "A" misses but " a" matches; everything after
    // the first '=' is the value.
    p.SetTexto(" A=1\r\nB = 2\r\nsin igual\r\n=vacio\r\nC=x=y");
    EXPECT_EQ(p.GetParam("A"), "");
    EXPECT_EQ(p.GetParam(" a"), "1");
    EXPECT_EQ(p.GetParam("B "), " 2");
    EXPECT_EQ(p.GetParam("sin igual"), "");
    EXPECT_EQ(p.GetParam(""), "vacio");
    EXPECT_EQ(p.GetParam("C"), "x=y");
    EXPECT_EQ(p.GetParamNombre(2), "");
}

TEST(ParametrosSetParam, KeepsLineBreaksAsTheMarker) {
    TkavParametrosCaptura p;
    // \r\n, \r and \n each become one marker sequence in the stored text, \n\r becomes two, and
    // GetParam turns every marker back into CRLF.
    p.SetParam("NOTA", "uno\r\ndos\rtres\ncuatro\n\rcinco", "");
    EXPECT_EQ(p.GetTexto(),
              "NOTA=uno\x1E"
              "kav\x1F"
              "dos\x1E"
              "kav\x1F"
              "tres\x1E"
              "kav\x1F"
              "cuatro\x1E"
              "kav\x1F\x1E"
              "kav\x1F"
              "cinco\r\n");
    EXPECT_EQ(p.GetParam("nota"), "uno\r\ndos\r\ntres\r\ncuatro\r\n\r\ncinco");
}

TEST(ParametrosSetParam, ReplacesTheFirstEntryInPlace) {
    TkavParametrosCaptura p;
    p.SetTexto("CLAVE=1\r\nOTRA=2\r\nclave=3");
    // Matching is case-insensitive and only the first match is replaced, so the later "clave" line
    // stays; an empty value still writes a line, and unknown names are appended.
    p.SetParam("Clave", "nueva", "");
    p.SetParam("OTRA", "", "");
    p.SetParam("NUEVA", "", "");
    EXPECT_EQ(p.GetTexto(), "CLAVE=nueva\r\nOTRA=\r\nclave=3\r\nNUEVA=\r\n");
    EXPECT_EQ(p.GetNumParams(), 4);
    // Once case-sensitive, "clave" matches only the third entry.
    p.SetCaseSensitive(true);
    p.SetParam("clave", "4", "");
    EXPECT_EQ(p.GetTexto(), "CLAVE=nueva\r\nOTRA=\r\nclave=4\r\nNUEVA=\r\n");
    EXPECT_EQ(p.GetParamValor(2), "4");
}

TEST(ParametrosPrecedencia, IsAnOrdinaryEntry) {
    TkavParametrosCaptura p;
    p.SetParam("A", "1", "P-sistema");
    p.SetParam("A", "2", "U");
    // The precedence is stored as a plain "@Pre:" entry; only one remains, holding the last
    // precedence given.
    EXPECT_EQ(p.GetTexto(), "A=2\r\n@Pre:A=U\r\n");
    EXPECT_EQ(p.GetParam("@pre:a"), "U");
    EXPECT_EQ(p.GetNumParams(), 2);
}

TEST(ParametrosPrecedencia, RaisesItsTwoMessages) {
    TkavParametrosCaptura p;
    p.SetParam("A", "1", "");
    EXPECT_THAT(
        [&] { p.SetParamPrecedencia("B", "P"); },
        ThrowsMessage<platform::Exception>(StrEq(platform::Cp1252(
            "Error en TkavParametrosCaptura.SetParamPrecedencia, el parámetro B no existe."))));
    // Lower-case "p" is refused as well, so precedence letters are case-sensitive.
    for (const char* bad : {"X", "p", ""})
        EXPECT_THAT([&] { p.SetParamPrecedencia("A", bad); },
                    ThrowsMessage<platform::Exception>(
                        StrEq("Error en TkavParametrosCaptura.SetParamPrecedencia, la precedencia "
                              "es incorrecta.")))
            << bad;
    // Raised from SetParam, the value is already stored.
    EXPECT_ANY_THROW(p.SetParam("A", "5", "Z"));
    EXPECT_EQ(p.GetParam("A"), "5");
}

TEST(ParametrosIndices, OutOfRangeRaises) {
    TkavParametrosCaptura p;
    p.SetTexto("A=1");
    // With one entry, both -1 and 1 are out of range.
    for (int index : {-1, 1})
        EXPECT_THAT([&] { p.GetParamNombre(index); },
                    ThrowsMessage<platform::Exception>(
                        StrEq("Error en TkavParametrosCaptura. Indice fuera de rango.")))
            << index;
    EXPECT_ANY_THROW(p.GetParamValor(1));
}

TEST(ParametrosArchivo, LoadsAndRefusesMissingFiles) {
    test::TempDir dir;
    test::WriteFile(dir / "p.txt", "A=1\r\nB=\xE1\r\n");
    TkavParametrosCaptura p;
    p.SetTexto("VIEJO=1");
    // Loading replaces the earlier content, and bytes such as \xE1 are kept as they are.
    p.LoadArchivo(dir / "p.txt");
    EXPECT_EQ(p.GetTexto(), "A=1\r\nB=\xE1\r\n");
    EXPECT_THROW(p.LoadArchivo(dir / "no.txt"), platform::EInOutError);
    // The failed load leaves no entries, so the previous content is gone as well.
    EXPECT_EQ(p.GetNumParams(), 0);
}

TEST(SplitTexto, CutsAtEverySeparator) {
    const struct {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {"a,", ",", {"a", ""}},
        {",", ",", {"", ""}},
        {",a,,b", ",", {"", "a", "", "b"}},
        {"a, b", ",", {"a", " b"}},
        {"aXXbXX", "XX", {"a", "b", ""}},
        {"XXX", "XX", {"", "X"}},
    };
    for (const auto& c : cases) {
        // "viejo" is gone after the call, so SplitTexto clears the target first; a trailing
        // separator yields an empty last piece, and "XXX" splits at its leftmost "XX".
        platform::TStringList list{"viejo"};
        SplitTexto(c.text, c.sep, list);
        EXPECT_EQ(list.Items(), c.pieces) << c.text;
    }
}

TEST(IsNumerico, AcceptsOnlyDigits) {
    // The empty string counts as numeric; signs, spaces and decimal points do not.
    EXPECT_TRUE(IsNumerico(""));
    EXPECT_TRUE(IsNumerico("2019"));
    for (const char* text : {"-1", "+1", "1 ", "1.5", "a"}) EXPECT_FALSE(IsNumerico(text)) << text;
}

}  // namespace
}  // namespace orbisal::config
