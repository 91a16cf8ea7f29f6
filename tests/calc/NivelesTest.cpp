// The level formulas, from a table, without a database.
#include "calc/Niveles.h"

#include <gtest/gtest.h>

namespace orbisal::calc {
namespace {

// Expected rows imply maximum is vpd times the first day count, minimum is vpd times the second,
// and the reorder point is the rounded minimum plus vpd times the third, each rounded
// half-to-even; e.g. 0.25 with {30, 10, 2} gives 7.5→8, 2.5→2, 2+0.5→2.
TEST(CalcularNiveles, FollowsTheFormulasFromTheTable) {
    const struct {
        const char* nombre;
        double vpd;
        TPerfilDias perfil;
        // Expected only when the third day count is zero; otherwise the rows ignore it.
        double guardado;
        TNiveles niveles;
    } cases[] = {
        {"whole numbers", 0.4, {30, 10, 5}, 99, {12, 4, 6}},
        {"halves go to the even neighbour", 0.25, {30, 10, 2}, 99, {8, 2, 2}},
        {"a half below an even number", 0.5, {5, 3, 2}, 99, {2, 2, 3}},
        {"the minimum rounded before the reorder point adds it", 0.3, {5, 5, 5}, 99, {2, 2, 4}},
        {"a zero average", 0, {30, 10, 5}, 99, {0, 0, 0}},
        {"no delivery days keep the stored point, unrounded",
         0.4,
         {30, 10, 0},
         12.5,
         {12, 4, 12.5}},
        {"no delivery days and no stored row", 1, {30, 10, 0}, 0, {30, 10, 0}},
        {"a negative average", -2, {30, 10, 5}, 99, {-60, -20, -30}},
        {"a negative half goes to the even neighbour", -0.5, {5, 3, 1}, 99, {-2, -2, -2}},
        {"no days at all", 7.25, {0, 0, 0}, -1, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        const TNiveles n = CalcularNiveles(c.vpd, c.perfil, c.guardado);
        // Exact double equality holds because every expected value is whole or a stored half; the
        // streamed name identifies a failing row.
        EXPECT_EQ(n.InvMaximo, c.niveles.InvMaximo) << c.nombre;
        EXPECT_EQ(n.InvMinimo, c.niveles.InvMinimo) << c.nombre;
        EXPECT_EQ(n.PuntoReorden, c.niveles.PuntoReorden) << c.nombre;
    }
}

}  // namespace
}  // namespace orbisal::calc
