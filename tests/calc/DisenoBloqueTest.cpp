// The layout of a block: positions as declared, names reserved once, the text from the same
// declarations.
#include "calc/DisenoBloque.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/DAErrors.h"

namespace orbisal::calc {
namespace {

// Inputs and outputs are numbered apart, each from 0 in declaration order. Variables and cursors
// take no position but are written as DECLAREs in the order they were declared. Texto puts the
// inputs as "= ?" parameters and the outputs in RETURNS, then appends the body.
TEST(DisenoBloque, PositionsFollowTheDeclarationsAndTheTextWritesThem) {
    TDisenoBloque bloque;
    bloque.Variable("I_", "INTEGER", "0");
    EXPECT_EQ(bloque.Entrada("ALMACEN_ID", "INTEGER"), 0u);
    EXPECT_EQ(bloque.Salida("K_", "SMALLINT"), 0u);
    EXPECT_EQ(bloque.Entrada("N_", "INTEGER"), 1u);
    EXPECT_EQ(bloque.Salida("UNIDADES", "NUMERIC(18,5)", "la consulta"), 1u);
    bloque.Cursor("CV_", "SELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(bloque.Salida("C_", "SMALLINT"), 2u);
    EXPECT_EQ(bloque.Entradas(), (std::vector<std::string>{"ALMACEN_ID", "N_"}));
    EXPECT_EQ(bloque.Salidas(), 3u);
    EXPECT_EQ(bloque.Columna("UNIDADES"), 1u);
    EXPECT_EQ(bloque.Columna("C_"), 2u);
    EXPECT_EQ(bloque.Texto("BEGIN\nEND"),
              "EXECUTE BLOCK (\n  ALMACEN_ID INTEGER = ?,\n  N_ INTEGER = ?)\n"
              "RETURNS (K_ SMALLINT, UNIDADES NUMERIC(18,5), C_ SMALLINT)\nAS\n"
              "DECLARE I_ INTEGER = 0;\nDECLARE CV_ CURSOR FOR (SELECT 1 FROM RDB$DATABASE);\n"
              "BEGIN\nEND");
}

// Columna only resolves outputs. Salida refuses a name already taken by any kind of declaration
// (Repetido true), and also a mixed-case name or one starting with a digit (Repetido false). When
// the earlier declaration has no statement, the refusal names the new one.
TEST(DisenoBloque, RefusesAnUnknownColumnATakenNameAndANameThatNeedsQuotes) {
    TDisenoBloque bloque;
    bloque.Entrada("ALMACEN_ID", "INTEGER");
    bloque.Salida("K_", "SMALLINT");
    bloque.Variable("I_", "INTEGER");
    EXPECT_THROW(bloque.Columna("ALMACEN_ID"), db::EDatabaseError);  // an input, not a column
    EXPECT_THROW(bloque.Columna("NO_DECLARADA"), db::EDatabaseError);
    const struct {
        const char* nombre;
        const char* origen;          // the statement the refused name comes from
        const char* origenEsperado;  // the one the refusal names
        bool repetido;
    } casos[] = {
        {"K_", "GET_PERFIL", "GET_PERFIL", true},
        {"I_", "la consulta", "la consulta", true},
        {"ALMACEN_ID", "", "", true},
        {"Mixto", "GET_PERFIL", "GET_PERFIL", false},
        {"1_", "", "", false},
    };
    for (const auto& c : casos) {
        try {
            bloque.Salida(c.nombre, "INTEGER", c.origen);
            ADD_FAILURE() << c.nombre << " was declared";
        } catch (const ENombreBloque& e) {
            EXPECT_EQ(e.Nombre(), c.nombre);
            EXPECT_EQ(e.Origen(), c.origenEsperado) << c.nombre;
            EXPECT_EQ(e.Repetido(), c.repetido) << c.nombre;
        }
    }
    // A clash names the statement whichever of the two came first.
    bloque.Salida("NOTAS", "INTEGER", "GET_PERFIL");
    EXPECT_THAT([&] { bloque.Variable("NOTAS", "INTEGER"); },
                ::testing::Throws<ENombreBloque>(
                    ::testing::Property(&ENombreBloque::Origen, "GET_PERFIL")));
    // Nothing refused took a position.
    EXPECT_EQ(bloque.Salidas(), 2u);
    // NOTAS took position 1 right after K_, so no refused name advanced the count.
    EXPECT_EQ(bloque.Columna("NOTAS"), 1u);
}

}  // namespace
}  // namespace orbisal::calc
