// Articles in batches end exactly as article by article: a failure at any place of a batch is
// replayed article by article, so the messages, the progress, the error and the levels left in
// the transaction are those of the article-by-article path.
#include "calc/LoteArticulos.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <utility>

#include "calc/CalcFixture.h"
#include "calc/CalcNivInvKav.h"
#include "db/firebird/Client.h"
#include "platform/Text1252.h"

namespace orbisal::calc {
namespace {

struct Recorder final : log::IkavObserver {
    void Update(const std::string& m) override { mensajes.push_back(m); }
    void UpdateProgress(std::int32_t a, std::int32_t t, std::int32_t p) override {
        progreso.push_back({a, t, p});
    }
    std::vector<std::string> mensajes;
    std::vector<std::array<std::int32_t, 3>> progreso;
};

// Limits a company of tens of articles crosses: a row of the read holds a few articles (and
// no fewer characters than the schema's 100-character names need), a write request 8 articles
// or 3 typed slots (its parts hold more articles than that, and a record of the widest fields).
TLimitesLote Diminutos() {
    TLimitesLote l;
    l.Fila = 1000;
    l.NombreMaximo = 100;
    l.PorEscritura = 8;
    l.Partes = 2;
    l.Registros = 72;
    l.Tipados = 3;
    return l;
}

// A calculation of warehouse 1 in the transaction, weekdays working, reporting to `recorder`.
void Preparar(TkavCalcNivInv& calc, db::TkavDATransaction& transaction,
              TVentaPromedioDiaria& ventas, Recorder& recorder, bool porLotes,
              const TLimitesLote& limites) {
    calc.PorLotes = porLotes;
    calc.LimitesLote = limites;
    calc.SetTransaction(transaction);
    calc.Attach(&recorder);
    calc.SetVentaPromedioDiaria(ventas);
    calc.SetDiasLaborales({"1", "2", "3", "4", "5"});
    calc.AlmacenId = 1;
}

// Pasajera: the procedure refuses the article once, and in that instant another user's
// committed change takes article 1 out of the warehouse's active articles.
enum class Falla { Ninguna, Procedimiento, Bloqueo, DivisionEntreCero, Pasajera };

// What a run leaves: its error, its messages and progress, the levels its transaction holds.
struct Resultado {
    std::string error;
    std::vector<std::string> mensajes;
    std::vector<std::array<std::int32_t, 3>> progreso;
    std::string niveles;
    std::size_t lote = 0;        // articles per write request
    std::int64_t repetidos = 0;  // warehouse reads given up for the article-by-article path
    bool operator==(const Resultado&) const = default;
};

// A warehouse of a write batch and three articles more (unless told) that sold in January, in
// one database for every case: each run puts its failure at its article inside its own
// transaction, which it rolls back. Months January to March, the window ending on 20 March
// (March has no working day), and only each article's best month kept: an article that sold
// only in March divides by zero.
class Escena : public test::CalcFixture {
public:
    explicit Escena(int articulos = 0, const TLimitesLote& l = Diminutos()) : limites(l) {
        Almacen(1, "Central", true, false, 30, 10, 5);
        transaction.TRParams.Clear();
        for (const char* item : {"read_committed", "rec_version", "nowait"})
            transaction.TRParams.Add(item);
        // The procedure refuses the articles a run lists in RECHAZOS, and those it lists in
        // PASAJERAS only the first time, when it also deactivates article 1 in a transaction
        // of its own that commits at once.
        db.Exec(
            "CREATE TABLE RECHAZOS (ARTICULO_ID INTEGER);"
            "CREATE TABLE PASAJERAS (ARTICULO_ID INTEGER);"
            "CREATE TABLE YA_FALLARON (ARTICULO_ID INTEGER);"
            "CREATE EXCEPTION E_RECHAZO 'Articulo rechazado';"
            "SET TERM ^;"
            "CREATE OR ALTER PROCEDURE ACT_NIVELES_ARTICULOS (V_ALMACEN_ID INTEGER, "
            "V_ARTICULO_ID INTEGER, V_INVENTARIO_MAXIMO DOUBLE PRECISION, "
            "V_INVENTARIO_MINIMO DOUBLE PRECISION, V_PUNTO_REORDEN DOUBLE PRECISION) AS "
            "BEGIN IF (EXISTS (SELECT 1 FROM RECHAZOS WHERE ARTICULO_ID = :V_ARTICULO_ID)) "
            "THEN EXCEPTION E_RECHAZO; "
            "IF (EXISTS (SELECT 1 FROM PASAJERAS WHERE ARTICULO_ID = :V_ARTICULO_ID) AND NOT "
            "EXISTS (SELECT 1 FROM YA_FALLARON WHERE ARTICULO_ID = :V_ARTICULO_ID)) THEN BEGIN "
            "IN AUTONOMOUS TRANSACTION DO BEGIN "
            "INSERT INTO YA_FALLARON VALUES (:V_ARTICULO_ID); "
            "UPDATE ARTICULOS SET ESTATUS = 'I' WHERE ARTICULO_ID = 1; END "
            "EXCEPTION E_RECHAZO; END "
            "UPDATE OR INSERT INTO NIVELES_ARTICULOS "
            "VALUES (:V_ARTICULO_ID, :V_ALMACEN_ID, :V_INVENTARIO_MAXIMO, "
            ":V_INVENTARIO_MINIMO, :V_PUNTO_REORDEN) MATCHING (ARTICULO_ID, ALMACEN_ID); "
            "END^ SET TERM ;^");
        // The batch's size comes from the write block the procedure gives: a run over no
        // article prepares it.
        lote = static_cast<int>(Correr(true).lote);
        if (articulos == 0) articulos = lote + 3;
        std::string sql;
        for (int id = 1; id <= articulos; ++id) {
            const std::string n = std::to_string(id);
            sql += "INSERT INTO ARTICULOS VALUES (" + n + ", 'Articulo " + n + "', 'A');" +
                   "INSERT INTO ARTICULOS_ALMACENES VALUES (" + n + ", 1);" +
                   "INSERT INTO DOCTOS_IN VALUES (" + n + ", 1, 1, 'F" + n +
                   "', '2024-01-10', 'S');INSERT INTO DOCTOS_IN_DET VALUES (" + n + ", " + n +
                   ", " + n + ", 1, '2024-01-10', " + std::to_string(1 + id % 7) + ", 'N');";
        }
        db.Exec(sql);
        // The level rows another transaction holds for a lock conflict.
        for (const int en : Lugares())
            if (en <= articulos) Nivel(en, 3);
    }
    void TestBody() override {}

    // Articles whose reorder point is the one stored, `valor(article)`.
    template <class F>
    void ConservanPuntoReorden(const std::vector<int>& ids, F valor) {
        for (const int id : ids) {
            PerfilArticulo(id, 30, 10, 0);
            Nivel(id, valor(id));
        }
    }

    // Where in the batches a failure is put: first, middle, last, first of the next.
    std::vector<int> Lugares() const { return {1, lote / 2, lote, lote + 1}; }

    Resultado Correr(bool porLotes, Falla falla = Falla::Ninguna, int en = 0) {
        const std::string n = std::to_string(en);
        if (falla == Falla::Procedimiento) EnLaCorrida("INSERT INTO RECHAZOS VALUES (" + n + ")");
        if (falla == Falla::Pasajera) EnLaCorrida("INSERT INTO PASAJERAS VALUES (" + n + ")");
        if (falla == Falla::DivisionEntreCero) {
            EnLaCorrida("UPDATE DOCTOS_IN SET FECHA = '2024-03-05' WHERE DOCTO_IN_ID = " + n);
            EnLaCorrida("UPDATE DOCTOS_IN_DET SET FECHA = '2024-03-05' WHERE ARTICULO_ID = " + n);
        }
        Resultado r;
        Recorder recorder;
        TVentaPromedioDiaria ventas(Parametros("M", 3, "01/01/2024", "20/03/2024", true, 0, 2));
        TkavCalcNivInv calc;
        Preparar(calc, transaction, ventas, recorder, porLotes, limites);
        const std::uint64_t antes = db::firebird::Stats().Executes;
        try {
            calc.Calcular();
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        ejecuciones = db::firebird::Stats().Executes - antes;
        r.lote = calc.ArticulosPorLote();
        r.repetidos = calc.LotesRepetidos;
        r.mensajes = recorder.mensajes;
        r.progreso = recorder.progreso;
        db::TkavDAQuery q;
        q.SetDatabase(&database);
        q.SetTransaction(&transaction);
        q.SelectSQL().Add(
            "SELECT LIST(ARTICULO_ID || ':' || INVENTARIO_MAXIMO || '/' || INVENTARIO_MINIMO || "
            "'/' || PUNTO_REORDEN, ' ') FROM (SELECT * FROM NIVELES_ARTICULOS ORDER BY 1)");
        q.ExecuteQuery();
        r.niveles = q.FieldByName("LIST").AsString();
        q.Close();
        transaction.Rollback();
        return r;
    }

    TLimitesLote limites;
    std::uint64_t ejecuciones = 0;  // statements the last run executed
    int lote = 0;                   // articles per write request

    // The profile procedure as the schema has it, with one more output set to `valor`.
    void PerfilConOtraSalida(const std::string& salida, const std::string& nombre,
                             const std::string& valor) {
        // Reconnected around it: an attachment keeps the procedure it has used as it was.
        database.Disconnect();
        db.Exec(
            "SET TERM ^;"
            "CREATE OR ALTER PROCEDURE GET_PERFIL_DIAS_INV_ART (V_PERFIL_DIAS_INV_ALM_ID INTEGER, "
            "V_ARTICULO_ID INTEGER) RETURNS (PERFIL_DIAS_INV_ID INTEGER, DIAS_INVENTARIO_MAX "
            "INTEGER, DIAS_INVENTARIO_MIN INTEGER, DIAS_ENTREGA_PROM INTEGER, "
            "APLICA_CALCULO_NIVELES_INV BOOLEAN, " +
            salida +
            ") AS BEGIN "
            "SELECT 0, DIAS_INVENTARIO_MAX, DIAS_INVENTARIO_MIN, DIAS_ENTREGA_PROM, TRUE "
            "FROM PERFIL_DIAS_INV_ALMACENES WHERE PERFIL_DIAS_INV_ALMACEN_ID = "
            ":V_PERFIL_DIAS_INV_ALM_ID INTO :PERFIL_DIAS_INV_ID, :DIAS_INVENTARIO_MAX, "
            ":DIAS_INVENTARIO_MIN, :DIAS_ENTREGA_PROM, :APLICA_CALCULO_NIVELES_INV; " +
            nombre + " = " + valor + "; END^ SET TERM ;^");
        database.Connect();
    }

    // A change to the schema; reconnected around it, as above.
    void CambiarEsquema(const std::string& sql) {
        database.Disconnect();
        db.Exec(sql);
        database.Connect();
    }
    void NoAplican(int articulos) {
        for (int id = 1; id <= articulos; ++id) PerfilArticulo(id, 30, 10, 5, false);
    }

    // Another transaction holding the article's level row, for as long as the result lives.
    struct Retencion {
        std::unique_ptr<db::firebird::Attachment> otra;
        std::unique_ptr<db::firebird::Transaction> retiene;
        ~Retencion() {
            if (retiene) retiene->Rollback();
        }
    };
    std::unique_ptr<Retencion> Retener(int en) {
        auto r = std::make_unique<Retencion>();
        r->otra = db::firebird::Attachment::Attach(db.Options());
        r->retiene = std::make_unique<db::firebird::Transaction>(
            *r->otra, db::firebird::BlockItems{{"nowait", ""}});
        r->otra->ExecuteImmediate(
            *r->retiene, "UPDATE NIVELES_ARTICULOS SET PUNTO_REORDEN = 9 WHERE ARTICULO_ID = " +
                             std::to_string(en));
        return r;
    }

private:
    // A statement in the run's transaction, before the run: rolled back with it.
    void EnLaCorrida(const std::string& texto) {
        db::TkavDASQL sql;
        sql.SetDatabase(&database);
        sql.SetTransaction(&transaction);
        sql.SQL.Add(texto);
        sql.Execute();
    }
};

// The line a run logs the first time the database refuses one of its batches, taken out of
// the messages; how many there were.
std::size_t SinAvisoDeRechazo(std::vector<std::string>& mensajes) {
    const auto aviso = [](const std::string& m) {
        return m.starts_with(
            platform::Cp1252(" Se sigue artículo por artículo porque la base de "
                             "datos rechazó un lote: "));
    };
    const std::size_t n = std::count_if(mensajes.begin(), mensajes.end(), aviso);
    std::erase_if(mensajes, aviso);
    return n;
}

// A refusal of the database anywhere in a batch is replayed article by article, and ends as
// that path ends, with the refusal said once in the log. A fault that is no refusal (here a
// division by zero of the calculation) ends the run at once, with the same error that path
// gives, and is never replayed: the batch's articles before it are not logged.
TEST(LoteArticulos, AFailureAnywhereInABatchEndsWithTheArticleByArticleError) {
    const struct {
        const char* nombre;
        Falla falla;
        const char* error;  // part of the error both paths end with
        bool rechazo;       // of the database: replayed
    } fallas[] = {
        {"procedure raises", Falla::Procedimiento, "Articulo rechazado", true},
        {"lock conflict", Falla::Bloqueo, "update conflicts with concurrent update", true},
        {"division by zero", Falla::DivisionEntreCero, "Floating point division by zero", false},
    };
    Escena escena;
    for (const auto& f : fallas) {
        for (const int en : escena.Lugares()) {
            // The same transaction holds the row for both paths: the error names it.
            const auto retencion = f.falla == Falla::Bloqueo ? escena.Retener(en) : nullptr;
            const Resultado articulo = escena.Correr(false, f.falla, en);
            Resultado lotes = escena.Correr(true, f.falla, en);
            EXPECT_NE(articulo.error.find(f.error), std::string::npos)
                << f.nombre << " at " << en << ": " << articulo.error;
            EXPECT_EQ(lotes.error, articulo.error) << f.nombre << " at " << en;
            EXPECT_EQ(lotes.lote, static_cast<std::size_t>(escena.lote));
            EXPECT_EQ(SinAvisoDeRechazo(lotes.mensajes), f.rechazo ? 1u : 0u)
                << f.nombre << " at " << en;
            EXPECT_EQ(lotes.repetidos, f.rechazo ? 1 : 0) << f.nombre << " at " << en;
            if (f.rechazo) {
                EXPECT_EQ(lotes.mensajes, articulo.mensajes) << f.nombre << " at " << en;
                EXPECT_EQ(lotes.progreso, articulo.progreso) << f.nombre << " at " << en;
                EXPECT_EQ(lotes.niveles, articulo.niveles) << f.nombre << " at " << en;
            } else {
                ASSERT_LE(lotes.mensajes.size(), articulo.mensajes.size());
                EXPECT_TRUE(std::equal(lotes.mensajes.begin(), lotes.mensajes.end(),
                                       articulo.mensajes.begin()))
                    << f.nombre << " at " << en;
            }
        }
    }
}

// A batch refused once is replayed article by article, and the rest of the warehouse goes on
// that way. The list the rest is taken from is read again, after another user's change to it
// has committed: the articles already done are passed over by id, so that none after them is
// skipped and none is done twice.
TEST(LoteArticulos, AfterAPassingFailureEveryArticleIsStoredAndLoggedOnce) {
    Escena escena;
    const Resultado sinFalla = escena.Correr(true);
    Resultado lotes = escena.Correr(true, Falla::Pasajera, escena.lote);
    EXPECT_EQ(lotes.error, "");
    EXPECT_EQ(lotes.repetidos, 1);
    EXPECT_EQ(SinAvisoDeRechazo(lotes.mensajes), 1u);
    EXPECT_EQ(lotes.mensajes, sinFalla.mensajes);
    EXPECT_EQ(lotes.niveles, sinFalla.niveles);
}

TEST(LoteArticulos, WithoutFailureTheBatchesStoreWhatArticleByArticleStores) {
    Escena escena;
    const Resultado articulo = escena.Correr(false);
    const std::uint64_t porArticulo = escena.ejecuciones;
    const Resultado lotes = escena.Correr(true);
    const std::uint64_t porLotes = escena.ejecuciones;
    const std::size_t articulos = static_cast<std::size_t>(escena.lote) + 3;
    EXPECT_EQ(articulo.error, "");
    EXPECT_EQ(lotes.mensajes, articulo.mensajes);
    EXPECT_EQ(lotes.progreso, articulo.progreso);
    EXPECT_EQ(lotes.niveles, articulo.niveles);
    EXPECT_EQ(articulo.mensajes.size(), 2 * articulos);
    // One read for the warehouse and one write per batch (and the warehouse's own few), not
    // four per article.
    EXPECT_GE(porArticulo, 4 * articulos);
    EXPECT_LE(porLotes, 8u);
    EXPECT_EQ(lotes.repetidos, 0);
    EXPECT_EQ(escena.lote, 8);
}

// Runs the scene article by article and in batches: the batches end, log and store as article
// by article does, replaying no read. Returns the batches' run.
Resultado ComoArticuloPorArticulo(Escena& escena) {
    const Resultado articulo = escena.Correr(false);
    const Resultado lotes = escena.Correr(true);
    EXPECT_EQ(articulo.error, "");
    EXPECT_EQ(lotes.error, "");
    EXPECT_EQ(lotes.repetidos, 0);
    EXPECT_EQ(lotes.mensajes, articulo.mensajes);
    EXPECT_EQ(lotes.niveles, articulo.niveles);
    return lotes;
}

// Levels whose text would not be exact (stored reorder points kept as they are: fractions,
// a negative zero) travel in the write request's typed slots, in their articles' places among
// the others; more of them than the slots end the batch early.
TEST(LoteArticulos, LevelsThatAreNotWholeNumbersAreStoredAsTheyAreAndInOrder) {
    const int articulos = 30;  // 14 kept points: more than a request's typed slots
    Escena escena(articulos);
    std::vector<int> ids;
    for (int id = 3; id <= articulos; id += 2) ids.push_back(id);
    escena.ConservanPuntoReorden(ids, [](int id) { return id == 3 ? -0.0 : id + 0.125; });
    const Resultado lotes = ComoArticuloPorArticulo(escena);
    EXPECT_NE(lotes.niveles.find(" 5:8.00000/3.00000/5.12500 "), std::string::npos)
        << lotes.niveles;
    // A read and a write per batch, not one per article: batches of 8 articles, or fewer
    // where a fourth typed slot would be needed.
    EXPECT_LE(escena.ejecuciones, 12u);
}

// A write request's fields are as wide as its widest: levels of every width, one that widens the
// request until it is full, and typed slots among them, are stored as article by article
// stores them, each in its place.
TEST(LoteArticulos, LevelsOfEveryWidthAreStoredAsTheyAre) {
    // Five narrow records, then one whose field is too wide for a request that holds them.
    const double puntos[] = {7, 3, -1, 0, 42, 922337203685, -922337203685, 0.5, 12345678901, -0.25};
    const int articulos = static_cast<int>(std::size(puntos));
    TLimitesLote limites = Diminutos();
    limites.Registros = 104;  // two records of the widest fields here a part, 13 of the narrowest
    Escena escena(articulos, limites);
    std::vector<int> ids;
    for (int id = 1; id <= articulos; ++id) ids.push_back(id);
    escena.ConservanPuntoReorden(ids, [&](int id) { return puntos[id - 1]; });
    const Resultado lotes = ComoArticuloPorArticulo(escena);
    EXPECT_NE(lotes.niveles.find("/-922337203685.00000 "), std::string::npos) << lotes.niveles;
}

// The stored reorder point is kept only where the delivery days read as 0: days of a decimal
// type read rounded half to even, so a half and its negative keep it and a null does too, while
// 0.51 and 1.5 compute it. The batches store what article by article stores.
TEST(LoteArticulos, DeliveryDaysThatReadAsZeroKeepTheStoredReorderPointInBatches) {
    const char* const dias[] = {"0.5", "-0.5", "NULL", "0", "0.51", "1.5", "-0.51"};
    const int articulos = static_cast<int>(std::size(dias));
    Escena escena(articulos);
    std::string entrega = "DECODE(:V_ARTICULO_ID";
    std::vector<int> ids;
    for (int id = 1; id <= articulos; ++id) {
        entrega += ", " + std::to_string(id) + ", " + dias[id - 1];
        ids.push_back(id);
    }
    escena.ConservanPuntoReorden(ids, [](int id) { return 40 + id; });
    escena.CambiarEsquema(
        "SET TERM ^;"
        "CREATE OR ALTER PROCEDURE GET_PERFIL_DIAS_INV_ART (V_PERFIL_DIAS_INV_ALM_ID INTEGER, "
        "V_ARTICULO_ID INTEGER) RETURNS (PERFIL_DIAS_INV_ID INTEGER, DIAS_INVENTARIO_MAX "
        "INTEGER, DIAS_INVENTARIO_MIN INTEGER, DIAS_ENTREGA_PROM NUMERIC(9,2), "
        "APLICA_CALCULO_NIVELES_INV BOOLEAN) AS BEGIN PERFIL_DIAS_INV_ID = 0; "
        "DIAS_INVENTARIO_MAX = 30; DIAS_INVENTARIO_MIN = 10; DIAS_ENTREGA_PROM = " +
        entrega + "); APLICA_CALCULO_NIVELES_INV = TRUE; END^ SET TERM ;^");
    const Resultado lotes = ComoArticuloPorArticulo(escena);
    // "id:maximum/minimum/reorder point", one an article in order.
    std::istringstream niveles(lotes.niveles);
    std::string nivel;
    for (int id = 1; niveles >> nivel; ++id)
        EXPECT_EQ(nivel.ends_with("/" + std::to_string(40 + id) + ".00000"), id <= 4) << nivel;
}

// A write request ends where its parts have no room for the next record, before it holds as
// many articles as it may: more requests, and every article stored and logged as one by one.
TEST(LoteArticulos, ARequestFullByCharactersEndsTheBatch) {
    const int articulos = 30;
    TLimitesLote limites = Diminutos();
    limites.PorEscritura = articulos;
    limites.Registros = 1000;
    Escena escena(articulos, limites);
    const Resultado articulo = escena.Correr(false);
    escena.Correr(true);
    const std::uint64_t porArticulos = escena.ejecuciones;
    // 9 records of these articles a part, their fields 2 wide: 18 or 27 a request.
    escena.limites.Registros = 72;
    for (const std::size_t partes : {2u, 3u}) {
        escena.limites.Partes = partes;
        const Resultado lotes = escena.Correr(true);
        EXPECT_EQ(lotes.error, "") << partes;
        EXPECT_EQ(lotes.repetidos, 0) << partes;
        EXPECT_EQ(lotes.lote, static_cast<std::size_t>(articulos)) << partes;
        EXPECT_EQ(lotes.mensajes, articulo.mensajes) << partes;
        EXPECT_EQ(lotes.progreso, articulo.progreso) << partes;
        EXPECT_EQ(lotes.niveles, articulo.niveles) << partes;
        EXPECT_EQ(escena.ejecuciones, porArticulos + 1) << partes;  // two requests, not one
    }
}

// A name longer than the limits' longest, or than half a row can hold with the rest of its
// record, is not carried: the run goes article by article and says why.
TEST(LoteArticulos, ANameTheLimitsDoNotHoldRunsArticleByArticle) {
    const int articulos = 4;
    Escena escena(articulos);
    const std::string porque = platform::Cp1252(
        " Se calcula artículo por artículo, sin lotes, porque la consulta de artículos da la "
        "columna NOMBRE de tipo VARCHAR(100)");
    for (const auto& [nombreMaximo, fila] : {std::pair{99, 1000}, std::pair{100, 600}}) {
        escena.limites.NombreMaximo = static_cast<std::size_t>(nombreMaximo);
        escena.limites.Fila = static_cast<std::size_t>(fila);
        const Resultado articulo = escena.Correr(false);
        const Resultado lotes = escena.Correr(true);
        ASSERT_EQ(lotes.mensajes.size(), articulo.mensajes.size() + 1) << fila;
        EXPECT_TRUE(lotes.mensajes.front().starts_with(porque)) << lotes.mensajes.front();
        EXPECT_TRUE(lotes.mensajes.front().ends_with(", que el bloque no lleva como texto."))
            << lotes.mensajes.front();
        EXPECT_EQ(lotes.niveles, articulo.niveles) << fila;
        EXPECT_EQ(lotes.lote, 0u) << fila;
    }
}

// Limits where an empty request could not take an article are refused: the batches would
// lose it.
TEST(LoteArticulos, LimitsWithoutRoomForOneArticleAreRefused) {
    const auto con = [](auto cambio) {
        TLimitesLote l;
        cambio(l);
        return l;
    };
    for (const TLimitesLote& l :
         {con([](TLimitesLote& x) { x.PorEscritura = 0; }),
          con([](TLimitesLote& x) { x.Tipados = 0; }), con([](TLimitesLote& x) { x.Partes = 0; }),
          con([](TLimitesLote& x) { x.Registros = 67; }),
          con([](TLimitesLote& x) { x.AlmacenesPorCuenta = 0; }),
          con([](TLimitesLote& x) { x.AlmacenesPorCuenta = 65; })})
        EXPECT_THROW(TLoteArticulos{l}, std::invalid_argument) << l.Registros;
    // The least that holds one record of the widest fields: four of 17 characters.
    EXPECT_NO_THROW(TLoteArticulos{con([](TLimitesLote& x) { x.Registros = 68; })});
    EXPECT_NO_THROW(TLoteArticulos{Diminutos()});
}

// A profile procedure a read block cannot carry: the run goes article by article, ends, logs
// and stores as that path does, and says why in one line before the articles.
TEST(LoteArticulos, AProcedureABlockCannotCarryRunsArticleByArticleAndSaysWhyOnce) {
    const std::string porque =
        " Se calcula artículo por artículo, sin lotes, porque "
        "GET_PERFIL_DIAS_INV_ART ";
    const struct {
        const char* salida;
        const char* nombre;
        const char* valor;
        std::string razon;
    } casos[] = {
        {"NOTAS BLOB SUB_TYPE TEXT", "NOTAS", "'nota'",
         "da la salida NOTAS, de un tipo que un bloque no declara."},
        {"ARTICULO_ INTEGER", "ARTICULO_", "7", "da el nombre ARTICULO_, que el bloque ya usa."},
        {"K_ INTEGER", "K_", "7", "da el nombre K_, que el bloque ya usa."},
        {"\"Notas\" INTEGER", "\"Notas\"", "7",
         "da el nombre Notas, que un bloque no puede escribir sin comillas."},
    };
    const int articulos = 8;
    Escena escena(articulos);
    for (const auto& c : casos) {
        escena.PerfilConOtraSalida(c.salida, c.nombre, c.valor);
        const Resultado articulo = escena.Correr(false);
        const Resultado lotes = escena.Correr(true);
        EXPECT_GE(escena.ejecuciones, 4u * articulos) << c.salida;
        ASSERT_EQ(lotes.mensajes.size(), articulo.mensajes.size() + 1) << c.salida;
        EXPECT_EQ(lotes.mensajes.front(), platform::Cp1252(porque + c.razon));
        EXPECT_EQ(std::vector<std::string>(lotes.mensajes.begin() + 1, lotes.mensajes.end()),
                  articulo.mensajes)
            << c.salida;
        EXPECT_EQ(lotes.progreso, articulo.progreso) << c.salida;
        EXPECT_EQ(lotes.niveles, articulo.niveles) << c.salida;
        EXPECT_EQ(lotes.error, "") << c.salida;
        EXPECT_EQ(articulo.mensajes.size(), 2u * articulos) << c.salida;
    }
}

// The read block's queries are described together in one request; when that statement is
// refused, each is described alone, and the one the server refuses is named. Here the kits'
// table is gone: articles whose profile does not apply never run that query article by article.
TEST(LoteArticulos, AQueryRefusedWhenDescribedTogetherIsNamedAndTheRunGoesArticleByArticle) {
    const int articulos = 8;
    Escena escena(articulos);
    escena.NoAplican(articulos);
    escena.CambiarEsquema("DROP TABLE JUEGOS_DET");
    const Resultado articulo = escena.Correr(false);
    const Resultado lotes = escena.Correr(true);
    EXPECT_EQ(articulo.error, "");
    EXPECT_EQ(articulo.progreso.size(), static_cast<std::size_t>(articulos));
    ASSERT_EQ(lotes.mensajes.size(), articulo.mensajes.size() + 1);
    EXPECT_TRUE(lotes.mensajes.front().starts_with(
        platform::Cp1252(" Se calcula artículo por artículo, sin lotes, porque la consulta de "
                         "ventas de juegos no se pudo preparar: ")))
        << lotes.mensajes.front();
    EXPECT_NE(lotes.mensajes.front().find("JUEGOS_DET"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(lotes.mensajes.begin() + 1, lotes.mensajes.end()),
              articulo.mensajes);
    EXPECT_EQ(lotes.progreso, articulo.progreso);
    EXPECT_EQ(lotes.niveles, articulo.niveles);
    EXPECT_EQ(lotes.error, "");
    EXPECT_EQ(lotes.lote, 0u);
}

// Every sales row an evaluation adds, in order: the bucket, the signed units, the source.
struct VentasVistas final : IObservadorVpd {
    void Venta(double clave, double cantidad, bool juego) override {
        ventas.push_back({clave, cantidad, juego ? 1.0 : 0.0});
    }
    void Promedio(const std::vector<TDoubleArray>&, std::int64_t, std::int64_t,
                  const std::vector<TDoubleArray>&, double, double promedio) override {
        promedios.push_back(promedio);
    }
    std::vector<std::array<double, 3>> ventas;
    std::vector<double> promedios;
};

// Articles whose own and kit sales rows number from none to a few tens, returns among them,
// dates spread over weeks and months; one whose rows fill more than a row of the read's stream,
// so that its records go on in the next, and some of them below one unit and negative (their
// text has no digit before the point but a zero); one article that does not apply after them.
class Filas : public test::CalcFixture {
public:
    Filas() {
        Almacen(1, "Central", true, false, 30, 10, 5);
        std::string sql;
        int docto = 0;
        const auto mov = [&](int articulo, int dia, double unidades, bool devolucion) {
            const std::string d = std::to_string(++docto), fecha = Fecha(dia);
            sql += "INSERT INTO DOCTOS_IN VALUES (" + d + (devolucion ? ", 2" : ", 1") + ", 1, 'F" +
                   d + "', '" + fecha + (devolucion ? "', 'E');" : "', 'S');") +
                   "INSERT INTO DOCTOS_IN_DET VALUES (" + d + ", " + d + ", " +
                   std::to_string(articulo) + ", 1, '" + fecha + "', " + std::to_string(unidades) +
                   ", 'N');";
        };
        const int cuentas[] = {0, 1, 7, 8, 9, 15, 16, 17, 33};
        int id = 1;
        for (const int propias : cuentas) {
            for (const int deJuegos : {0, 1, 8, 9}) {
                const std::string n = std::to_string(id);
                sql += "INSERT INTO ARTICULOS VALUES (" + n + ", 'Articulo " + n +
                       "', 'A');INSERT INTO ARTICULOS_ALMACENES VALUES (" + n + ", 1);";
                for (int r = 0; r < propias; ++r)
                    mov(id, r * 5 + id % 3, 1 + r + id / 64.0, r % 4 == 3);
                if (deJuegos > 0) {  // a kit outside the warehouse sells the article
                    const std::string kit = std::to_string(1000 + id);
                    sql += "INSERT INTO ARTICULOS VALUES (" + kit +
                           ", 'Juego', 'B');INSERT INTO JUEGOS_DET VALUES (" + kit + ", " + n +
                           ", " + std::to_string(0.5 + id % 5) + ");";
                    for (int r = 0; r < deJuegos; ++r) mov(1000 + id, r * 7 + 2, 2 + r, false);
                }
                ++id;
            }
        }
        // One article whose rows alone fill more than a row of the read's stream.
        const std::string largo = std::to_string(id);
        sql += "INSERT INTO ARTICULOS VALUES (" + largo + ", 'Articulo " + largo +
               "', 'A');INSERT INTO ARTICULOS_ALMACENES VALUES (" + largo + ", 1);";
        for (int r = 0; r < 2500; ++r)
            mov(id, r % 330, r % 97 == 0 ? -0.5 : 1.25 + r % 13, r % 5 == 4);
        ++id;
        mov(id, 3, 4, false);
        db.Exec(sql);
        Articulo(id, "No aplica");
        PerfilArticulo(id, 30, 10, 5, false);
    }
    void TestBody() override {}

    static std::string Fecha(int dia) {  // the day of 2024 that many days after 1 January
        const int largo[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int mes = 0;
        while (dia >= largo[mes]) dia -= largo[mes++];
        const auto dosCifras = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
        return "2024-" + dosCifras(mes + 1) + "-" + dosCifras(dia + 1);
    }

    std::pair<VentasVistas, std::vector<std::string>> Correr(const std::string& tipo, bool porLotes,
                                                             const TLimitesLote& limites = {}) {
        VentasVistas vistas;
        Recorder recorder;
        TVentaPromedioDiaria ventas(
            Parametros(tipo, tipo == "M" ? 11 : 44, "01/01/2024", "30/11/2024", false));
        ventas.Observador = &vistas;
        TkavCalcNivInv calc;
        Preparar(calc, transaction, ventas, recorder, porLotes, limites);
        calc.Calcular();
        transaction.Rollback();
        EXPECT_EQ(calc.LotesRepetidos, 0) << tipo;
        return {vistas, recorder.mensajes};
    }
};

// On the run's limits and on tiny ones, where an article's records and the rows fill many times.
TEST(LoteArticulos, EverySalesRowArrivesWhateverItsPlaceInTheStream) {
    Filas filas;
    for (const char* tipo : {"S", "M", "P"}) {
        const auto [esperadas, mensajes] = filas.Correr(tipo, false);
        ASSERT_GT(esperadas.ventas.size(), 2500u) << tipo;
        for (const TLimitesLote& limites : {TLimitesLote{}, Diminutos()}) {
            const auto [vistas, mensajesLotes] = filas.Correr(tipo, true, limites);
            EXPECT_EQ(vistas.ventas, esperadas.ventas) << tipo << " " << limites.Fila;
            EXPECT_EQ(vistas.promedios, esperadas.promedios) << tipo << " " << limites.Fila;
            EXPECT_EQ(mensajesLotes, mensajes) << tipo << " " << limites.Fila;
        }
    }
}

// Three warehouses with profiles: the first with four active articles and an inactive one, the
// second sharing two of them, the third with none linked.
class TresAlmacenes : public test::CalcFixture {
public:
    TresAlmacenes() {
        Almacen(1, "Central");
        Almacen(2, "Norte");
        Almacen(3, "Sur");
        for (int id = 1; id <= 5; ++id)
            Articulo(id, "Articulo " + std::to_string(id), id == 5 ? "B" : "A");
        db.Exec(
            "INSERT INTO ARTICULOS_ALMACENES VALUES (3, 2);"
            "INSERT INTO ARTICULOS_ALMACENES VALUES (5, 2);");
        Mov(1, "2024-01-10", 2);
        Mov(3, "2024-01-10", 4, 1, "S", 2);
    }
    void TestBody() override {}

    // The counts one calculation returns for the warehouses in turn, and what it reported.
    std::pair<std::vector<std::int32_t>, Recorder> Correr(
        bool porLotes, const std::vector<std::int32_t>& previstos) {
        std::pair<std::vector<std::int32_t>, Recorder> r;
        TVentaPromedioDiaria ventas(Parametros("M", 3, "01/01/2024", "20/03/2024", true, 0, 2));
        TkavCalcNivInv calc;
        TLimitesLote limites = Diminutos();
        limites.AlmacenesPorCuenta = 2;
        Preparar(calc, transaction, ventas, r.second, porLotes, limites);
        calc.AlmacenesPrevistos = previstos;
        for (const int almacen : {1, 2, 3}) {
            calc.AlmacenId = almacen;
            r.first.push_back(calc.Calcular());
        }
        transaction.Rollback();
        EXPECT_EQ(calc.LotesRepetidos, 0);
        return r;
    }
};

// A read counts the run's next warehouses with its own, two at a time here; whatever the run
// expected, right or wrong, each warehouse gives the count the article-by-article path gives it
// (inactive articles counted, 0 where none is linked), and the same progress and log.
TEST(LoteArticulos, EachWarehouseCountsAsArticleByArticleWhicheverReadCountedIt) {
    TresAlmacenes escena;
    const auto [cuentas, articulo] = escena.Correr(false, {});
    EXPECT_EQ(cuentas, (std::vector<std::int32_t>{5, 2, 0}));
    EXPECT_EQ(articulo.mensajes.size(), 10u);  // the five active links, two lines each
    const std::vector<std::vector<std::int32_t>> previstos = {
        {}, {1, 2, 3}, {3, 2, 1}, {2}, {9, 2, 3}, {1, 1, 3, 3}, {3}};
    for (const std::vector<std::int32_t>& p : previstos) {
        const auto [cuentasLotes, lotes] = escena.Correr(true, p);
        const std::string caso = "expected " + ::testing::PrintToString(p);
        EXPECT_EQ(cuentasLotes, cuentas) << caso;
        EXPECT_EQ(lotes.progreso, articulo.progreso) << caso;
        EXPECT_EQ(lotes.mensajes, articulo.mensajes) << caso;
    }
}

}  // namespace
}  // namespace orbisal::calc
