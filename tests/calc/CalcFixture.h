// A company database with the concepts of every kind of movement, and helpers that add the
// few warehouses, articles, profiles and movements a case needs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/ParametrosCapturaKav.h"
#include "db/DAIBCDatabase.h"
#include "db/TestDatabase.h"
#include "platform/FormatSettings.h"

namespace orbisal::test {

// Concepts: 1 sale (type V), 2 return (type D), 3 transfer ('t'), 4 purchase (type C).
class CalcFixture : public ::testing::Test {
protected:
    CalcFixture();

    void Almacen(int id, const std::string& nombre, bool perfil = true, bool traspasos = false,
                 int max = 30, int min = 10, int entrega = 5);
    void Articulo(int id, const std::string& nombre, const std::string& estatus = "A",
                  int almacen = 1);
    void PerfilArticulo(int articulo, int max, int min, int entrega, bool aplica = true,
                        int almacen = 1);
    // A movement of a concept with a nature ('S' exit, 'E' entry) on a date (YYYY-MM-DD).
    void Mov(int articulo, const std::string& fecha, double unidades, int concepto = 1,
             const std::string& naturaleza = "S", int almacen = 1, const std::string& rol = "N");
    void Juego(int kit, int componente, double unidades);
    void Nivel(int articulo, double puntoReorden, int almacen = 1);

    // The run's parameter list; dates in the day/month/year format of these tests.
    config::TkavParametrosCaptura Parametros(const std::string& tipo, int periodos,
                                             const std::string& ini, const std::string& fin,
                                             bool atipicos = false, int altos = 0, int bajos = 0);

    TestDatabase db;
    db::TkavDADatabase database;
    db::TkavDATransaction transaction;
    platform::ScopedFormatSettings settings{platform::TFormatSettings{}};

private:
    int nextDocto_ = 1;
};

}  // namespace orbisal::test
