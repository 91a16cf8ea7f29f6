// The writer's records refuse what would corrupt the page's data: a value its field cannot
// hold, a field left unset, a text whose count says otherwise, parts of one count that differ.
#include "tools/informe/Registro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace orbisal::test {
namespace {

namespace d = tools::diseno;
using tools::TCompuesto;
using tools::TRegistro;

// Checks that writing a record, or a compound of parts, throws std::logic_error when a value
// breaks its field and succeeds otherwise. The tables below give each field's type, and a text or
// an amount names the field that holds its count or its scale. Valido builds one record at the
// edge of every range. Each case then alters one field of it, or one input of a small compound,
// before writing.
constexpr d::TCampo kCampos[] = {{"u8", d::TTipo::U8},     {"i8", d::TTipo::I8},
                                 {"u16", d::TTipo::U16},   {"u32", d::TTipo::U32},
                                 {"i32", d::TTipo::I32},   {"varint", d::TTipo::Varint},
                                 {"largo", d::TTipo::U32}, {"texto", d::TTipo::Texto, "largo"}};
constexpr d::TCampo kCabecera[] = {{"escala", d::TTipo::U8}, {"n", d::TTipo::Varint}};
// x takes its scale from the header's escala field, which is in another part of the compound.
constexpr d::TCampo kCantidad[] = {{"x", d::TTipo::Cantidad, "escala"}};
constexpr d::TCampo kOtra[] = {{"y", d::TTipo::I8}};
// Both xs and ys are counted by the header's n, so their record counts must agree when the
// compound is written.
constexpr d::TParte kPartes[] = {
    {"cabecera", kCabecera}, {"xs", kCantidad, "n"}, {"ys", kOtra, "n"}};

// A record whose every field holds a value it can; a case then changes one.
TRegistro Valido() {
    TRegistro r(kCampos);
    // Each value sits exactly on a range edge (255, -128, 65535, 2^32 - 1, -2^31), so each case
    // one step past it tests that one bound.
    r.Poner<kCampos, "u8">(255).Poner<kCampos, "i8">(-128).Poner<kCampos, "u16">(65535);
    r.Poner<kCampos, "u32">(4294967295.0).Poner<kCampos, "i32">(-2147483648.0);
    // 0x1p53 - 1 is the highest varint accepted here; the case at 0x1p53 shows that the bound
    // excludes 2^53 itself.
    r.Poner<kCampos, "varint">(0x1p53 - 1)
        .Poner<kCampos, "largo">(3)
        .Poner<kCampos, "texto">(std::string_view("ñx"));
    return r;
}

TEST(Registro, RefusesWhatAFieldCannotHold) {
    const struct {
        const char* caso;
        std::function<void(TRegistro&)> cambio;
    } casos[] = {
        {"u8 256", [](TRegistro& r) { r.Poner<kCampos, "u8">(256); }},
        {"u8 -1", [](TRegistro& r) { r.Poner<kCampos, "u8">(-1); }},
        {"u8 1.5", [](TRegistro& r) { r.Poner<kCampos, "u8">(1.5); }},
        {"i8 -129", [](TRegistro& r) { r.Poner<kCampos, "i8">(-129); }},
        {"u16 NaN", [](TRegistro& r) { r.Poner<kCampos, "u16">(std::nan("")); }},
        {"u32 2^32", [](TRegistro& r) { r.Poner<kCampos, "u32">(0x1p32); }},
        {"i32 2^31", [](TRegistro& r) { r.Poner<kCampos, "i32">(0x1p31); }},
        {"varint -1", [](TRegistro& r) { r.Poner<kCampos, "varint">(-1); }},
        {"varint 2^53", [](TRegistro& r) { r.Poner<kCampos, "varint">(0x1p53); }},
        {"a text its count does not measure", [](TRegistro& r) { r.Poner<kCampos, "largo">(2); }},
        {"a field left unset", [](TRegistro& r) { r = TRegistro(kCampos); }},
    };
    std::string out;
    // The untouched record must write, so any throw in the loop comes only from that case's single
    // change.
    EXPECT_NO_THROW(Valido().Escribir(out, nullptr));
    for (const auto& c : casos) {
        // Every case starts from a fresh valid record, so no change carries over into the next
        // case.
        TRegistro r = Valido();
        c.cambio(r);
        out.clear();
        // The case name is streamed into the failure message, so a failure shows which change was
        // not refused.
        EXPECT_THROW(r.Escribir(out, nullptr), std::logic_error) << c.caso;
    }
}

TEST(Registro, AnAmountMustBeWholeAtItsScaleAndPartsOfOneCountAgree) {
    const auto serie = [](double escala, double x, int ys) {
        TCompuesto s(kPartes);
        s.Unico(0).Poner<kCabecera, "escala">(escala);
        s.Agregar(1, s.Nuevo(1).Poner<kCantidad, "x">(x));
        for (int k = 0; k < ys; ++k) s.Agregar(2, s.Nuevo(2).Poner<kOtra, "y">(k));
        return s.Bytes();
    };
    // At scale 2 the amount 0.25 is accepted, and at scale 1 it is refused, as with two decimal
    // places against one.
    EXPECT_NO_THROW(serie(2, 0.25, 1));
    EXPECT_NO_THROW(serie(d::Valor(d::kEscala, "binaria"), 1.0 / 3, 1));
    EXPECT_THROW(serie(1, 0.25, 1), std::logic_error);
    // One past the named maximum scale is refused, even though x = 1 is whole at any scale.
    EXPECT_THROW(serie(d::Valor(d::kEscala, "maxima") + 1, 1, 1), std::logic_error);
    EXPECT_THROW(serie(2, 0.25, 2), std::logic_error);  // one x, two ys, both counted by n
}

}  // namespace
}  // namespace orbisal::test
