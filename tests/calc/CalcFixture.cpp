// Calculation fixtures.
#include "calc/CalcFixture.h"

#include <cstdio>

namespace orbisal::test {
namespace {

// This always gives five decimals, so 2.5 becomes "2.50000" and 1.0/3 becomes "0.33333".
std::string Num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5f", v);
    return buffer;
}

}  // namespace

CalcFixture::CalcFixture() {
    // It stores the same version 1154 as the app tests' small company, plus four concepts, of
    // which only Traspaso (3) has a value in the fourth column.
    db.Exec(
        "INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (1154);"
        "INSERT INTO CONCEPTOS_IN VALUES (1, 'Venta', 'V', NULL);"
        "INSERT INTO CONCEPTOS_IN VALUES (2, 'Devolucion', 'D', NULL);"
        "INSERT INTO CONCEPTOS_IN VALUES (3, 'Traspaso', 'T', 't');"
        "INSERT INTO CONCEPTOS_IN VALUES (4, 'Compra', 'C', NULL)");
    db.Bind(database, transaction);
    transaction.SetTPBMode(db::TTPBMode::tpbDefault);
    // read_committed with rec_version reads the latest committed row versions, and nowait makes a
    // lock conflict fail at once instead of waiting.
    transaction.TRParams = {"read_committed", "rec_version", "nowait"};
}

void CalcFixture::Almacen(int id, const std::string& nombre, bool perfil, bool traspasos, int max,
                          int min, int entrega) {
    db.Exec("INSERT INTO ALMACENES VALUES (" + std::to_string(id) + ", '" + nombre + "')");
    // Warehouse n gets profile id 100 + n (1 gives 101), which PerfilArticulo relies on; without
    // perfil the warehouse has no profile row.
    if (perfil)
        db.Exec("INSERT INTO PERFIL_DIAS_INV_ALMACENES VALUES (" + std::to_string(100 + id) + ", " +
                std::to_string(id) + ", " + (traspasos ? "TRUE" : "FALSE") + ", " +
                std::to_string(max) + ", " + std::to_string(min) + ", " + std::to_string(entrega) +
                ")");
}

void CalcFixture::Articulo(int id, const std::string& nombre, const std::string& estatus,
                           int almacen) {
    // Each call links the article to one warehouse only; another warehouse needs its own
    // ARTICULOS_ALMACENES row.
    db.Exec("INSERT INTO ARTICULOS VALUES (" + std::to_string(id) + ", '" + nombre + "', '" +
            estatus + "'); INSERT INTO ARTICULOS_ALMACENES VALUES (" + std::to_string(id) + ", " +
            std::to_string(almacen) + ")");
}

void CalcFixture::PerfilArticulo(int articulo, int max, int min, int entrega, bool aplica,
                                 int almacen) {
    // The id articulo × 10 + almacen gives article 3 in warehouse 2 the id 32, and ids stay
    // distinct only while warehouse ids are below 10. The row points at profile 100 + almacen, so
    // Almacen with perfil must be called first.
    db.Exec("INSERT INTO PERFILES_DIAS_INV_ART VALUES (" + std::to_string(articulo * 10 + almacen) +
            ", " + std::to_string(100 + almacen) + ", " + std::to_string(articulo) + ", " +
            std::to_string(max) + ", " + std::to_string(min) + ", " + std::to_string(entrega) +
            ", " + (aplica ? "TRUE" : "FALSE") + ")");
}

void CalcFixture::Mov(int articulo, const std::string& fecha, double unidades, int concepto,
                      const std::string& naturaleza, int almacen, const std::string& rol) {
    // Each movement is one document with one detail line; both take the same id from nextDocto_,
    // and the folio is F followed by that id.
    const std::string id = std::to_string(nextDocto_++);
    db.Exec("INSERT INTO DOCTOS_IN VALUES (" + id + ", " + std::to_string(concepto) + ", " +
            std::to_string(almacen) + ", 'F" + id + "', '" + fecha + "', '" + naturaleza +
            "'); INSERT INTO DOCTOS_IN_DET VALUES (" + id + ", " + id + ", " +
            std::to_string(articulo) + ", " + std::to_string(almacen) + ", '" + fecha + "', " +
            Num(unidades) + ", '" + rol + "')");
}

void CalcFixture::Juego(int kit, int componente, double unidades) {
    db.Exec("INSERT INTO JUEGOS_DET VALUES (" + std::to_string(kit) + ", " +
            std::to_string(componente) + ", " + Num(unidades) + ")");
}

void CalcFixture::Nivel(int articulo, double puntoReorden, int almacen) {
    // UPDATE OR INSERT matches on article and warehouse, so a repeated call replaces the reorder
    // point; maximum and minimum are always written as 0.
    db.Exec("UPDATE OR INSERT INTO NIVELES_ARTICULOS VALUES (" + std::to_string(articulo) + ", " +
            std::to_string(almacen) + ", 0, 0, " + Num(puntoReorden) +
            ") MATCHING (ARTICULO_ID, ALMACEN_ID)");
}

config::TkavParametrosCaptura CalcFixture::Parametros(const std::string& tipo, int periodos,
                                                      const std::string& ini,
                                                      const std::string& fin, bool atipicos,
                                                      int altos, int bajos) {
    config::TkavParametrosCaptura p;
    p.SetParam("TIPO_PERIODO", tipo, "");
    p.SetParam("PERIODOS", std::to_string(periodos), "");
    // True is written as -1 and false as 0.
    p.SetParam("ELIMINAR_ATIPICOS", atipicos ? "-1" : "0", "");
    p.SetParam("PERIODOS_ALTOS", std::to_string(altos), "");
    p.SetParam("PERIODOS_BAJOS", std::to_string(bajos), "");
    p.SetParam("FECHA_INI_PER", ini, "");
    p.SetParam("FECHA_FIN_PER", fin, "");
    return p;
}

}  // namespace orbisal::test
