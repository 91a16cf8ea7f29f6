// Many articles of a warehouse in two requests: one that reads what every article of the batch
// needs, one that stores their levels. Both are blocks run inside the engine, in the run's
// transaction, built around the very statements of the article-by-article path (their texts,
// their parameters' and columns' types), so that each article's rows and values are the same
// as that path gives; only the traffic changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/Niveles.h"
#include "calc/VentaPromedioDiaria.h"
#include "db/DAIBCQuery.h"
#include "db/DAIBCStoredProc.h"
#include "db/firebird/Client.h"

namespace orbisal::calc {

// What one article needs for its levels, as the article-by-article path reads it.
struct TDatosArticulo {
    // GET_PERFIL_DIAS_INV_ART's outputs, by name.
    db::firebird::Value PerfilDiasInvId, DiasInvMax, DiasInvMin, DiasEntregaProm, Aplica;
    db::firebird::Value PuntoReorden;  // the stored one; null without a row
    std::vector<TVenta> Ventas, Juegos;
};

// The levels ACT_NIVELES_ARTICULOS stores for one article.
struct TNivelArticulo {
    std::int32_t ArticuloId = 0;
    TNiveles Niveles;
};

// Why a run cannot go in batches: the statement and what about it keeps a block from carrying
// it, in the log's Spanish (cp1252), as a predicate of the statement.
struct TMotivoSinLotes {
    std::string Sentencia, Razon;
    // The run's one log line about it.
    std::string Mensaje() const;
};

class TLoteArticulos {
public:
    // Articles per request.
    static constexpr std::size_t kTamano = 128;

    TLoteArticulos();
    ~TLoteArticulos();
    TLoteArticulos(const TLoteArticulos&) = delete;
    TLoteArticulos& operator=(const TLoteArticulos&) = delete;

    // Builds and prepares both blocks from the article-by-article statements. Nothing when they
    // are ready; otherwise why they cannot be carried into a block (a type a block cannot
    // declare, a procedure with other parameters, names that clash, a block the server refuses):
    // the run then goes article by article.
    std::optional<TMotivoSinLotes> Preparar(db::TkavDATransaction& transaction,
                                            db::TkavDAStoredProc& perfil,
                                            db::TkavDAStoredProc& niveles,
                                            const TVentaPromedioDiaria& venta,
                                            const db::TkavDAQuery& puntoReorden);

    // What the articles need, in their order.
    std::vector<TDatosArticulo> Leer(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                                     const TVentaPromedioDiaria& venta,
                                     const std::vector<std::int32_t>& articulos);
    // Stores the levels, in their order.
    void Escribir(std::int32_t almacenId, const std::vector<TNivelArticulo>& niveles);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orbisal::calc
