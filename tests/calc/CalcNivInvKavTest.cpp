/*
 * Checks TkavCalcNivInv against the fixture database: each case seeds articles, profiles,
 * movements and stored levels, runs one warehouse's calculation, and compares the returned count,
 * the observer's messages and progress, and the NIVELES_ARTICULOS rows. The Calc fixture creates
 * warehouse 1 with a 30/10/5 day profile before every case. Run wires the transaction, observer,
 * daily average and working days into calc before Calcular. Niveles reads the stored rows back as
 * one text sorted by article.
 */
#include "calc/CalcNivInvKav.h"

#include <gtest/gtest.h>

#include "calc/CalcFixture.h"
#include "platform/Text1252.h"

namespace orbisal::calc {
namespace {

// Keeps every message and every progress triple (article, total, percent) in arrival order, so
// cases can compare whole sequences.
struct Recorder final : log::IkavObserver {
    virtual ~Recorder() = default;
    void Update(const std::string& m) override { mensajes.push_back(m); }
    void UpdateProgress(std::int32_t a, std::int32_t t, std::int32_t p) override {
        progreso.push_back({a, t, p});
    }
    std::vector<std::string> mensajes;
    std::vector<std::array<std::int32_t, 3>> progreso;
};

// All seven day codes, so every day of the window counts as a working day.
const platform::TStringList kTodos{"1", "2", "3", "4", "5", "6", "7"};

class Calc : public test::CalcFixture {
protected:
    Calc() { Almacen(1, "Central", true, false, 30, 10, 5); }

    // Runs warehouse `almacen` over the ten-day window of 1 to 10 January 2024, every day a
    // working day (so the average is the window's units over ten).
    std::int32_t Run(int almacen = 1, const std::string& tipo = "P", int periodos = 1,
                     const std::string& fin = "10/01/2024",
                     const platform::TStringList& dias = kTodos) {
        // Kept in a member rather than a local, because calc uses it again when a case calls
        // Calcular a second time.
        ventas =
            std::make_unique<TVentaPromedioDiaria>(Parametros(tipo, periodos, "01/01/2024", fin));
        calc.SetTransaction(transaction);
        calc.Attach(&recorder);
        calc.SetVentaPromedioDiaria(*ventas);
        calc.SetDiasLaborales(dias);
        calc.AlmacenId = almacen;
        return calc.Calcular();
    }
    // Commits first so the run's writes are visible to db's own query; the text is
    // "id:maximum/minimum/reorder point" per article, separated by spaces.
    std::string Niveles() {
        transaction.Commit();
        return db.Scalar(
            "SELECT LIST(ARTICULO_ID || ':' || INVENTARIO_MAXIMO || '/' || "
            "INVENTARIO_MINIMO || '/' || PUNTO_REORDEN, ' ') FROM "
            "(SELECT * FROM NIVELES_ARTICULOS ORDER BY ARTICULO_ID)");
    }

    std::unique_ptr<TVentaPromedioDiaria> ventas;
    TkavCalcNivInv calc;
    Recorder recorder;
};

// A warehouse created without a profile returns 0 and reports nothing, although an article is
// linked to it.
TEST_F(Calc, AWarehouseWithoutProfileIsSkippedSilently) {
    Almacen(2, "Sin perfil", false);
    Articulo(1, "Uno", "A", 2);
    EXPECT_EQ(Run(2), 0);
    EXPECT_TRUE(recorder.mensajes.empty());
    EXPECT_TRUE(recorder.progreso.empty());
}

// The count includes inactive article 4 but not article 5, which belongs to warehouse 2. Only the
// three active articles report progress, as a share of 4, so the percent stops at 75 and there are
// two messages each.
TEST_F(Calc, ProgressCountsEveryLinkedArticle) {
    Articulo(1, "Uno"), Articulo(2, "Dos"), Articulo(3, "Tres"), Articulo(4, "Baja", "B");
    Articulo(5, "Otro almacen", "A", 2);
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(recorder.progreso,
              (std::vector<std::array<std::int32_t, 3>>{{1, 4, 25}, {2, 4, 50}, {3, 4, 75}}));
    EXPECT_EQ(recorder.mensajes.size(), 6u);
}

// A profile that does not apply still advances progress (2 of 3 rounds to 67) but adds no
// messages: 4 lines for articles 1 and 3.
TEST_F(Calc, ProgressReachesOneHundredWhenAllAreActive) {
    Articulo(1, "Uno"), Articulo(2, "Dos"), Articulo(3, "Tres");
    PerfilArticulo(2, 30, 10, 5, false);  // skipped: no messages, but progress
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(recorder.progreso,
              (std::vector<std::array<std::int32_t, 3>>{{1, 3, 33}, {2, 3, 67}, {3, 3, 100}}));
    EXPECT_EQ(recorder.mensajes.size(), 4u);
}

// Over ten days VPD is the units over 10: maximum is VPD times max days and minimum is VPD times
// min days, both rounded half to even. The reorder point is the rounded minimum plus VPD times
// delivery days, rounded.
TEST_F(Calc, StoresTheLevelsOfEveryArticle) {
    const struct {
        int id;
        double unidades;
        int max, min, entrega;
        bool aplica;
        double nivel;
    } arts[] = {
        {1, 4, 30, 10, 5, true, -1},    // VPD 0.4: 12, 4, round(2 + 4) = 6
        {2, 2.5, 30, 10, 2, true, -1},  // VPD 0.25: 7.5 -> 8, 2.5 -> 2, round(0.5 + 2) = 2
        {3, 0, 30, 10, 5, true, -1},    // no sales: 0, 0, 0
        {4, 1, 30, 10, 0, true, 12.5},  // no delivery days: the stored 12.5, unrounded
        {5, 1, 30, 10, 0, true, -1},    // no delivery days and no row: 0
        {6, 9, 30, 10, 5, false, 7},    // not calculated: its row stays as it was
    };
    for (const auto& a : arts) {
        Articulo(a.id, "A" + std::to_string(a.id));
        PerfilArticulo(a.id, a.max, a.min, a.entrega, a.aplica);
        // A value of 0 units means no movement at all, so the article has no sales.
        if (a.unidades > 0) Mov(a.id, "2024-01-05", a.unidades);
        // A value of -1 means no stored level row.
        if (a.nivel >= 0) Nivel(a.id, a.nivel);
    }
    // The article whose profile does not apply is still counted.
    EXPECT_EQ(Run(), 6);
    EXPECT_EQ(Niveles(),
              "1:12.00000/4.00000/6.00000 2:8.00000/2.00000/2.00000 "
              "3:0.00000/0.00000/0.00000 4:3.00000/1.00000/12.50000 "
              "5:3.00000/1.00000/0.00000 6:0.00000/0.00000/7.00000");
}

// Null means the same article by article and through the read block, and is not an error: a
// stored reorder point that is null is kept as 0, a sales row without units sells nothing, a
// null day count of a profile that applies is 0 days, and a null applies flag skips the article.
TEST_F(Calc, NullsMeanTheSameOnBothPaths) {
    // Lifts the NOT NULL constraints so nulls can be stored where the schema forbids them.
    db.Exec(
        "ALTER TABLE DOCTOS_IN_DET ALTER UNIDADES DROP NOT NULL;"
        "ALTER TABLE PERFILES_DIAS_INV_ART ALTER DIAS_INVENTARIO_MAX DROP NOT NULL;"
        "ALTER TABLE PERFILES_DIAS_INV_ART ALTER APLICA_CALCULO_NIVELES_INV DROP NOT NULL");
    for (int id = 1; id <= 4; ++id) {
        Articulo(id, "A" + std::to_string(id));
        Mov(id, "2024-01-05", 4);  // an average of 0.4
    }
    PerfilArticulo(1, 30, 10, 0);
    // Article 1 has 0 delivery days and a stored row with a null reorder point, so it keeps 0:
    // 12/4/0.
    db.Exec("INSERT INTO NIVELES_ARTICULOS VALUES (1, 1, 7, 7, NULL)");
    // This second movement of article 2 is nulled below, so it adds no units and article 2 keeps
    // VPD 0.4: 12/4/6.
    Mov(2, "2024-01-06", 1);
    PerfilArticulo(3, 30, 10, 5);
    PerfilArticulo(4, 30, 10, 5);
    db.Exec(
        "UPDATE DOCTOS_IN_DET SET UNIDADES = NULL WHERE ARTICULO_ID = 2 AND UNIDADES = 1;"
        "UPDATE PERFILES_DIAS_INV_ART SET DIAS_INVENTARIO_MAX = NULL WHERE ARTICULO_ID = 3;"
        "UPDATE PERFILES_DIAS_INV_ART SET APLICA_CALCULO_NIVELES_INV = NULL "
        "WHERE ARTICULO_ID = 4");
    ventas = std::make_unique<TVentaPromedioDiaria>(Parametros("P", 1, "01/01/2024", "10/01/2024"));
    std::vector<std::string> mensajes[2];
    // Both paths run in the same transaction, each with its own calculator and observer, and must
    // store and log the same.
    for (const bool porLotes : {false, true}) {
        TkavCalcNivInv c;
        Recorder r;
        c.PorLotes = porLotes;
        c.SetTransaction(transaction);
        c.Attach(&r);
        c.SetVentaPromedioDiaria(*ventas);
        c.SetDiasLaborales(kTodos);
        c.AlmacenId = 1;
        EXPECT_EQ(c.Calcular(), 4) << porLotes;
        EXPECT_EQ(c.LotesRepetidos, 0) << porLotes;
        EXPECT_EQ(c.ArticulosPorLote() > 0, porLotes);
        mensajes[porLotes] = r.mensajes;
        EXPECT_EQ(Niveles(),
                  "1:12.00000/4.00000/0.00000 2:12.00000/4.00000/6.00000 "
                  "3:0.00000/4.00000/6.00000")
            << porLotes;
        // Restores article 1's stored row so the batch path starts from the same data as the
        // article-by-article path.
        db.Exec(
            "DELETE FROM NIVELES_ARTICULOS; INSERT INTO NIVELES_ARTICULOS VALUES (1, 1, 7, 7, "
            "NULL)");
    }
    EXPECT_EQ(mensajes[1], mensajes[0]);
    EXPECT_EQ(mensajes[0].size(), 6u);
    // The sixth line is article 3's profile, whose null maximum days print as 0. Article 4, with a
    // null applies flag, adds no lines.
    EXPECT_EQ(mensajes[0][5], platform::Cp1252(" VPD: 0.4\t Perfil de días : 0,10,5"));
}

TEST_F(Calc, PublishesTwoMessagesPerArticle) {
    Articulo(1, platform::Cp1252("Martillo de peña"));
    // 25 units over ten days: VPD 2.5.
    Mov(1, "2024-01-05", 25);
    Run();
    EXPECT_EQ(recorder.mensajes,
              (std::vector<std::string>{platform::Cp1252(" Articulo: Martillo de peña"),
                                        platform::Cp1252(" VPD: 2.5\t Perfil de días : 30,10,5")}));
    platform::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    // While this is in scope, the decimal separator is a comma, and the message printed by the
    // second run follows it.
    const platform::ScopedFormatSettings scoped(comma);
    recorder.mensajes.clear();
    calc.Calcular();
    EXPECT_EQ(recorder.mensajes[1], platform::Cp1252(" VPD: 2,5\t Perfil de días : 30,10,5"));
}

// A negative number of working days divides the units into a negative VPD, and the levels follow
// its sign. Maximum is 30 × -2 = -60, minimum is 10 × -2 = -20, and reorder point is -20 + 5 × -2
// = -30.
TEST_F(Calc, ANegativeAverageGivesNegativeLevels) {
    Articulo(1, "Uno");
    Mov(1, "2024-01-02", 2);
    // Seven days and four weeks: 7 - 2 x 4 = -1 working days.
    Run(1, "S", 4, "07/01/2024", {"1", "2", "3", "4", "5"});
    EXPECT_EQ(calc.VPD, -2);
    EXPECT_EQ(Niveles(), "1:-60.00000/-20.00000/-30.00000");
}

TEST_F(Calc, WritesStayInTheRunsTransaction) {
    Articulo(1, "Uno");
    Mov(1, "2024-01-05", 4);
    Run();
    // Calcular does not commit, so rolling back removes every level it wrote.
    transaction.Rollback();
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM NIVELES_ARTICULOS"), "0");
}

}  // namespace
}  // namespace orbisal::calc
