// The read stream's records as the engine writes them from their description, read back by the
// client's parser: every kind, nulls and empty texts, negative fractions, the longest name, the
// rows split between any two records; and streams that are not the block's, refused with the
// batch read's own errors.
#include "calc/FlujoLectura.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/CalcFixture.h"
#include "db/DAErrors.h"
#include "db/DAIBCDataSet.h"
#include "db/firebird/Values.h"

namespace orbisal::calc {
namespace {

using Clase = TTextoExacto::Clase;

// The variables the records are written from, with the types the block declares them.
const char* const kVariables[][2] = {
    {"ARTICULO_", "INTEGER"},
    {"NOMBRE_", "VARCHAR(100)"},
    {"PERFIL_DIAS_INV_ID", "INTEGER"},
    {"DIAS_INVENTARIO_MAX", "INTEGER"},
    {"DIAS_INVENTARIO_MIN", "INTEGER"},
    {"DIAS_ENTREGA_PROM", "NUMERIC(9,2)"},
    {"APLICA_CALCULO_NIVELES_INV", "BOOLEAN"},
    {"PUNTO_REORDEN_", "NUMERIC(18,5)"},
    {"NAT_", "CHAR(1)"},
    {"ANIO_", "SMALLINT"},
    {"MES_", "SMALLINT"},
    {"UV_", "NUMERIC(18,5)"},
    {"UJ_", "NUMERIC(18,2)"},
};

// A reader whose expressions and field types match kVariables. Profile fields are integers except
// delivery days (decimal, scale -2) and the applies flag (logical). Reorder point and own units
// have scale -5 and kit units -2, as NUMERIC(18,5) and NUMERIC(18,2) declare. The period goes to
// the month.
TLectorFlujo Lector() {
    TLectorFlujo l;
    TExpresionesLectura e;
    e.aplica = "APLICA_CALCULO_NIVELES_INV IS TRUE";
    e.entrada = "NAT_ = 'E'";
    e.anioPeriodo = ComoTexto("ANIO_ * 100 + MES_");
    l.flujo = TFlujoLectura(e, 100);
    for (TTextoExacto& t : l.tipos.perfil) t = {Clase::Entero, 0};
    l.tipos.perfil[3] = {Clase::Decimal, -2};
    l.tipos.perfil[4] = {Clase::Logico, 0};
    l.tipos.reorden = l.tipos.unidades = {Clase::Decimal, -5};
    l.tipos.unidadesJuegos = {Clase::Decimal, -2};
    l.tipos.columnaPeriodo = "MES";
    return l;
}

// The articles of the rows, read to the end.
std::vector<TArticuloLeido> Leer(const std::vector<std::string>& filas) {
    // The callback hands out the rows in order and returns false after the last one; Siguiente
    // then yields articles until the stream ends.
    TLectorFlujo lector = Lector();
    std::size_t siguiente = 0;
    lector.Empezar([&](std::string& fila) {
        if (siguiente == filas.size()) return false;
        fila = filas[siguiente++];
        return true;
    });
    std::vector<TArticuloLeido> leidos;
    // The same `a` is refilled on each call; a copy is pushed each time.
    for (TArticuloLeido a; lector.Siguiente(a);) leidos.push_back(a);
    return leidos;
}

// A sale record to write. juego selects kit units (UJ_) over own units (UV_), nat and unidades are
// SQL literals, and leidas is the value expected back.
struct Venta {
    bool juego;
    const char* nat;  // SQL
    int anio, mes;
    const char* unidades;  // SQL
    double leidas;
};

// valores holds the header's first eight variables, ARTICULO_ to PUNTO_REORDEN_.
struct Caso {
    const char* nombre;
    std::string valores[8];  // SQL of the header's variables, in kVariables's order
    std::vector<Venta> ventas;
    std::string nombreLeido;
};

// Used as a plain object (TestBody is empty) to run one EXECUTE BLOCK in the fixture's database.
class Flujo : public test::CalcFixture {
public:
    // Each record the engine writes, one a row, with the typed values of the header's
    // variables as the row after it.
    std::vector<std::string> Registros(const std::vector<Caso>& casos,
                                       std::vector<std::vector<db::firebird::Value>>& tipados) {
        const TLectorFlujo l = Lector();
        // Besides the record text, the block returns O0 to O7, the engine's own typed values of
        // the header variables, so the parser's reading can be compared with them.
        std::string sql = "EXECUTE BLOCK RETURNS (T_ VARCHAR(8000)";
        for (std::size_t i = 0; i < 8; ++i)
            sql += std::string(", O") + std::to_string(i) + " " + kVariables[i][1];
        sql += ") AS\n";
        for (const auto& v : kVariables) sql += std::string("DECLARE ") + v[0] + " " + v[1] + ";\n";
        sql += "BEGIN\n";
        for (const Caso& c : casos) {
            for (std::size_t i = 0; i < 8; ++i)
                sql += std::string(kVariables[i][0]) + " = " + c.valores[i] + ";\n";
            // The header's record is built from the header's write expression after its variables
            // are set.
            sql += "T_ = " + l.flujo.cabecera.Escritura() + ";\n";
            for (std::size_t i = 0; i < 8; ++i)
                sql += "O" + std::to_string(i) + " = " + kVariables[i][0] + ";\n";
            sql += "SUSPEND;\n";
            // Each sale sets nature, year, month and one unit variable, then writes through either
            // the kit expression or the sale expression.
            for (const Venta& v : c.ventas) {
                sql += std::string("NAT_ = ") + v.nat + "; ANIO_ = " + std::to_string(v.anio) +
                       "; MES_ = " + std::to_string(v.mes) + "; " + (v.juego ? "UJ_" : "UV_") +
                       " = " + v.unidades +
                       ";\nT_ = " + (v.juego ? l.flujo.juego : l.flujo.venta).Escritura() +
                       ";\nSUSPEND;\n";
            }
        }
        sql += "END";
        db::TkavDASQL q;
        q.ParamCheck = false;
        q.SetDatabase(&database);
        q.SetTransaction(&transaction);
        q.SQL.Add(sql);
        q.Execute();
        std::vector<std::string> registros;
        while (q.Fetch()) {
            registros.push_back(*db::firebird::ReadString(q.Statement().GetValue(0)));
            // Only header records, whose first character is the header's mark, take the typed
            // copies, so tipados holds one entry per Caso.
            if (registros.back()[0] != l.flujo.cabecera.Marca()) continue;
            tipados.emplace_back();
            for (unsigned i = 1; i <= 8; ++i) tipados.back().push_back(q.Statement().GetValue(i));
        }
        // The block writes no table; the rollback ends the transaction it ran in.
        transaction.Rollback();
        return registros;
    }
    void TestBody() override {}
};

// A value's text, or "null", so profile fields of any type compare by their text.
std::string Visto(const db::firebird::Value& v) {
    return db::firebird::ReadString(v).value_or("null");
}

TEST(FlujoLectura, WhatTheEngineWritesIsReadBackAsTheVariablesWereWhereverTheRowsSplit) {
    // 88 x's plus 12 separators make 100 characters inside the quotes, filling VARCHAR(100);
    // nombreLeido drops the quotes.
    const std::string largo =  // the longest name, with every separator of the stream
        "'" + std::string(88, 'x') + ",:;~/AVJES1#'";
    // Nature 'X' is written through the entry expression NAT_ = 'E', so it reads back as an exit,
    // as the expected sale has it. A null name reads as the empty one.
    const std::vector<Caso> casos = {
        {"every kind",
         {"7", "'Articulo 7'", "3", "30", "10", "2.5", "TRUE", "-12.5"},
         {{false, "'E'", 2024, 3, "-0.5", -0.5},
          {false, "'S'", 2023, 12, "1.25", 1.25},
          {true, "'S'", 2024, 1, "0.5", 0.5},
          {true, "'E'", 2024, 2, "-3", -3}},
         "Articulo 7"},
        {"nulls and an empty name",
         {"8", "''", "NULL", "NULL", "NULL", "NULL", "FALSE", "NULL"},
         {},
         ""},
        {"a null name, negative fractions and a null that applies",
         {"-9", "NULL", "-1", "0", "0", "-0.01", "NULL", "-0.00001"},
         {},
         ""},
        {"the longest name",
         {"2147483647", largo, "0", "0", "0", "0", "TRUE", "0"},
         {{false, "'X'", 1, 1, "-0.00001", -0.00001}},
         largo.substr(1, 100)},
    };
    Flujo f;
    std::vector<std::vector<db::firebird::Value>> tipados;
    const std::vector<std::string> registros = f.Registros(casos, tipados);
    ASSERT_EQ(tipados.size(), casos.size());
    // The stream's bytes, as the layout's comment shows them.
    ASSERT_EQ(registros.size(), 9u);
    // Format: mark, id, name length 10, name, profile fields, decimal delivery days with two
    // places, the applies flag and its evaluated expression as 1, and the reorder point with five
    // places.
    EXPECT_EQ(registros[0], "A7,10:Articulo 7,3,30,10,2.50,TRUE,1,-12.50000;");
    EXPECT_EQ(registros[1], "VE202403/-0.50000");
    EXPECT_EQ(registros[3], "JS202401/0.50");
    // "~" stands for null; FALSE evaluates to 0.
    EXPECT_EQ(registros[5], "A8,0:,~,~,~,~,FALSE,0,~;");
    std::string todo;
    for (const std::string& r : registros) todo += r;
    // One row; a record a row; and two rows split after each record.
    std::vector<std::vector<std::string>> particiones = {{todo}, registros};
    std::size_t corte = 0;
    for (std::size_t k = 0; k + 1 < registros.size(); ++k) {
        corte += registros[k].size();
        particiones.push_back({todo.substr(0, corte), todo.substr(corte)});
    }
    for (const auto& filas : particiones) {
        const std::vector<TArticuloLeido> leidos = Leer(filas);
        ASSERT_EQ(leidos.size(), casos.size()) << filas.size();
        for (std::size_t k = 0; k < casos.size(); ++k) {
            const TArticuloLeido& a = leidos[k];
            const Caso& c = casos[k];
            const auto& t = tipados[k];
            // t[0] is O0 (ARTICULO_); O1 (the name) is skipped, so profile field j matches t[j +
            // 2].
            EXPECT_EQ(a.Id, db::firebird::ReadLargeInt(t[0])) << c.nombre;
            EXPECT_EQ(a.Nombre, c.nombreLeido) << c.nombre;
            const db::firebird::Value* perfil[] = {
                &a.Datos.PerfilDiasInvId, &a.Datos.DiasInvMax, &a.Datos.DiasInvMin,
                &a.Datos.DiasEntregaProm, &a.Datos.Aplica,     &a.Datos.PuntoReorden};
            for (std::size_t j = 0; j < std::size(perfil); ++j)
                EXPECT_EQ(Visto(*perfil[j]), Visto(t[j + 2])) << c.nombre << " field " << j;
            // Expected sales, split into own and kit sales. The week is 0 because the period
            // column is the month.
            std::vector<TVenta> ventas, juegos;
            for (const Venta& v : c.ventas)
                (v.juego ? juegos : ventas)
                    .push_back({v.nat == std::string("'E'"), v.anio, v.mes, 0, v.leidas});
            const auto igual = [](const TVenta& x, const TVenta& y) {
                return x.Entrada == y.Entrada && x.Anio == y.Anio && x.Mes == y.Mes &&
                       x.Semana == y.Semana && x.Unidades == y.Unidades;
            };
            // The four-iterator std::equal also requires equal lengths, so a missing or extra sale
            // fails.
            EXPECT_TRUE(std::equal(ventas.begin(), ventas.end(), a.Datos.Ventas.begin(),
                                   a.Datos.Ventas.end(), igual))
                << c.nombre;
            EXPECT_TRUE(std::equal(juegos.begin(), juegos.end(), a.Datos.Juegos.begin(),
                                   a.Datos.Juegos.end(), igual))
                << c.nombre;
        }
    }
}

// Rows that the block would never write end the read with its errors, whatever follows.
TEST(FlujoLectura, AStreamThatIsNotTheBlocksIsRefusedWithTheBatchReadsErrors) {
    const std::string roto = "The batch read gave a broken record";
    const std::string orden = "The batch read gave rows out of order";
    // A well-formed header with the three-character name "abc", used as the prefix of most cases.
    const std::string bueno = "A7,3:abc,1,2,3,4.00,TRUE,1,5.00000;";
    // A record cut at a row's end is broken, because records never span rows. Text after a
    // complete record that starts no known record is out of order. The applies field disagreeing
    // with its evaluated flag is its own error.
    const struct {
        const char* nombre;
        std::vector<std::string> filas;
        std::string error;
    } casos[] = {
        {"a sale before any header", {"VE202403/1.00000"}, orden},
        {"an unknown mark", {bueno + "X1;"}, orden},
        {"an empty row", {bueno, ""}, orden},
        // A NUL is no mark, not the stream's end: the articles after it are not dropped.
        {"a NUL where a record starts", {bueno + std::string(1, '\0') + bueno}, orden},
        {"a record cut at the row's end", {bueno + "VE202403", "/1.00000"}, roto},
        {"units followed by what begins no record", {bueno + "VE202403/1.00000;"}, orden},
        {"a sale without its units",
         {bueno + "VE202403/" + bueno},
         "The batch read gave a field that is not its type's: "},
        {"a header without its last separator", {"A7,3:abc,1,2,3,4.00,TRUE,1,5.00000"}, roto},
        {"a name longer than the row", {"A7,99:abc,1,2,3,4.00,TRUE,1,5.00000;"}, roto},
        {"a name's length that is no number", {"A7,x:abc,1,2,3,4.00,TRUE,1,5.00000;"}, roto},
        {"a negative name's length", {"A7,-1:abc,1,2,3,4.00,TRUE,1,5.00000;"}, roto},
        {"a name not followed by its separator", {"A7,2:abc,1,2,3,4.00,TRUE,1,5.00000;"}, roto},
        {"a header's mark alone", {"A"}, roto},
        {"an applies flag that is neither", {"A7,3:abc,1,2,3,4.00,TRUE,Y,5.00000;"}, roto},
        {"a nature that is neither", {bueno + "VX202403/1.00000"}, roto},
        {"a year and period below zero", {bueno + "VE-202403/1.00000"}, roto},
        {"an article beyond 32 bits", {"A2147483648,3:abc,1,2,3,4.00,TRUE,1,5.00000;"}, roto},
        {"a value not of its type",
         {"A7,3:abc,1,2x,3,4.00,TRUE,1,5.00000;"},
         "The batch read gave a field that is not its type's: 2x"},
        {"an applies flag against the profile",
         {"A7,3:abc,1,2,3,4.00,FALSE,1,5.00000;"},
         "The batch read disagrees on an article's profile"},
    };
    // Each case must throw EDatabaseError with exactly the expected text; a read that ends without
    // throwing is a failure.
    for (const auto& c : casos) {
        try {
            Leer(c.filas);
            ADD_FAILURE() << c.nombre << ": read";
        } catch (const db::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.nombre;
        }
    }
    // The header alone reads as one article, so each error comes from what the case adds to it.
    EXPECT_EQ(Leer({bueno}).size(), 1u);
}

}  // namespace
}  // namespace orbisal::calc
