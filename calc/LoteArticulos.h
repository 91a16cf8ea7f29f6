// A warehouse's articles in a few requests: one that reads, as one stream, what every article
// of the warehouse needs (the article list, its count, each article's profile, stored reorder
// point and sales rows), and one per batch of articles that stores their levels. Both
// are blocks run inside the engine, in the run's transaction, built around the very statements of
// the article-by-article path (their texts, their parameters' and columns' types), so that each
// article's rows and values are the same as that path gives; only the traffic changes.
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

// One article of a warehouse's read: what the article query gives, and what it needs.
struct TArticuloLeido {
    std::int32_t Id = 0;
    std::string Nombre;
    TDatosArticulo Datos;
};

// The levels ACT_NIVELES_ARTICULOS stores for one article.
struct TNivelArticulo {
    std::int32_t ArticuloId = 0;
    TNiveles Niveles;
};

// The sizes of both blocks, fixed when they are prepared. The defaults are the run's; a test
// makes them tiny, so that a company of tens of articles crosses every boundary.
struct TLimitesLote {
    // Characters of a read row together with the records of one article gathered before they
    // join it (a quarter as many in a four-byte character set): a Firebird 3 client fetches at
    // least ten rows a request, whatever their length, so that long rows bring the most per
    // request, and one concatenation in the engine gives at most 32,765 bytes.
    std::size_t Fila = 32000;
    // The longest article name, as its column declares it, that the read carries.
    std::size_t NombreMaximo = 2000;
    // Articles one write request stores at most.
    std::size_t PorEscritura = 2000;
    // A write request's records come in this many parts, each a text input of the block of
    // Registros characters at most (together within a message's 64 KB). The engine copies a
    // part's text each time it takes a record from it: many short parts cost it less than a
    // few long ones.
    std::size_t Partes = 14;
    std::size_t Registros = 4000;
    // A write request's typed slots, for the levels whose text would not be exact: a stored
    // reorder point kept as it is, with a fraction (the run stores whole numbers itself). Each
    // slot is four more inputs for the engine to prepare.
    std::size_t Tipados = 32;
    // Warehouses whose articles a read counts in one pass: its own, and the run's next ones
    // not yet counted.
    std::size_t AlmacenesPorCuenta = 8;
};

// The names a count of several warehouses' articles in one pass gives the k-th of them (from
// 1): the parameter that takes its id, and the column that gives its count. The calculation
// writes that query with them, and the read block binds and reads it by them.
inline std::string ParametroCuenta(std::size_t k) {
    return "ALMACEN_" + std::to_string(k);
}
inline std::string ColumnaCuenta(std::size_t k) {
    return "NUM_ARTS_" + std::to_string(k);
}

// Why a run cannot go in batches: the statement and what about it keeps a block from carrying
// it, in the log's Spanish (cp1252), as a predicate of the statement.
struct TMotivoSinLotes {
    std::string Sentencia, Razon;
    // The run's one log line about it.
    std::string Mensaje() const;
};

class TLoteArticulos {
public:
    // std::invalid_argument for limits where an empty write request cannot take an article.
    explicit TLoteArticulos(const TLimitesLote& limites = {});
    ~TLoteArticulos();
    TLoteArticulos(const TLoteArticulos&) = delete;
    TLoteArticulos& operator=(const TLoteArticulos&) = delete;

    // Builds and prepares both blocks from the article-by-article statements. Nothing when they
    // are ready; otherwise why they cannot be carried into a block (a type a block cannot
    // declare, a value whose text is not exact, a procedure with other parameters, names that
    // clash, a block the server refuses): the run then goes article by article.
    std::optional<TMotivoSinLotes> Preparar(db::TkavDATransaction& transaction,
                                            const db::TkavDAQuery& articulos,
                                            const db::TkavDAQuery& numArticulos,
                                            db::TkavDAStoredProc& perfil,
                                            db::TkavDAStoredProc& niveles,
                                            const TVentaPromedioDiaria& venta,
                                            const db::TkavDAQuery& puntoReorden);

    // Starts the warehouse's read and returns its article count (NUM_ARTS, read as the
    // article-by-article path reads it). Its rows then stream in as Siguiente asks for them:
    // the client fetches as many at a time as it can, and none is held once read. A read whose
    // warehouse has no count yet counts, in the same pass, the first of `proximos` (the
    // warehouses the run calculates after this one, in order) not yet counted; a later read of
    // one of them takes that count.
    std::int32_t Abrir(std::int32_t almacenId, std::int32_t perfilAlmacenId,
                       const TVentaPromedioDiaria& venta,
                       const std::vector<std::int32_t>& proximos = {});
    // The next article of the read, in the article query's order; false after the last.
    bool Siguiente(TArticuloLeido& articulo);
    // Ends the read, wherever it is, and empties the pending write request.
    void Cerrar() noexcept;

    // Articles one write request stores at most: the limits' PorEscritura.
    std::size_t Capacidad() const noexcept;
    // Adds the article's levels to the pending write request when they still go in it; false,
    // adding nothing, when the request is full. An empty request takes any article.
    bool Anadir(const TNivelArticulo& nivel);
    // Stores the pending levels in one request, in their order; the request is then empty.
    void Escribir(std::int32_t almacenId);
    // Empties the pending write request without storing it.
    void Descartar() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orbisal::calc
