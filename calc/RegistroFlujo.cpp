// Stream records from their description.
#include "calc/RegistroFlujo.h"

#include <algorithm>
#include <charconv>

#include "db/DAErrors.h"

namespace orbisal::calc {
namespace {

[[noreturn]] void Roto() {
    throw db::EDatabaseError("The batch read gave a broken record");
}

// Characters as a PSQL literal; none of the layout's needs quoting.
std::string Literal(const std::string& texto) {
    return "'" + texto + "'";
}

}  // namespace

std::size_t TRegistroFlujo::Anadir(Descrito campo) {
    campos_.push_back(std::move(campo));
    return campos_.size() - 1;
}

std::size_t TRegistroFlujo::Campo(std::string sql, char fin, std::size_t ancho) {
    return Anadir({Forma::Texto, std::move(sql), fin, 0, 0, ancho});
}

std::size_t TRegistroFlujo::Contado(std::string sql, char fin, std::size_t ancho) {
    return Anadir({Forma::Contado, std::move(sql), fin, 0, 0, ancho});
}

std::size_t TRegistroFlujo::Senal(std::string sql, char si, char no, char fin) {
    return Anadir({Forma::Senal, std::move(sql), fin, si, no, 1});
}

std::size_t TRegistroFlujo::Maximo() const {
    std::size_t n = marca_ ? 1 : 0;
    for (const Descrito& c : campos_) {
        n += c.ancho + (c.fin ? 1 : 0);
        if (c.forma == Forma::Contado) n += std::to_string(c.ancho).size() + 1;
    }
    return n;
}

// As few concatenations as the record allows: each one copies what it joins, and a block writes
// a record per sales row. Constant characters that follow one another go in one literal, and a
// signal takes the constants on either side of it into both of its texts.
std::string TRegistroFlujo::Escritura() const {
    struct Pieza {
        std::string sql;     // an expression, or a signal's condition; empty for a constant
        std::string si, no;  // a signal's texts; a constant's text is `si`
        bool senal = false;
    };
    std::vector<Pieza> piezas;
    const auto constante = [&](const std::string& texto) {
        if (piezas.empty() || (!piezas.back().senal && !piezas.back().sql.empty())) {
            piezas.push_back({{}, texto, {}});
        } else {
            piezas.back().si += texto;
            if (piezas.back().senal) piezas.back().no += texto;
        }
    };
    if (marca_) constante(std::string(1, marca_));
    for (const Descrito& c : campos_) {
        switch (c.forma) {
            case Forma::Texto:
                piezas.push_back({c.sql, {}, {}});
                break;
            case Forma::Contado:
                piezas.push_back({"CHAR_LENGTH(" + c.sql + ")", {}, {}});
                constante(":");
                piezas.push_back({c.sql, {}, {}});
                break;
            case Forma::Senal:
                if (!piezas.empty() && !piezas.back().senal && piezas.back().sql.empty()) {
                    const std::string antes = piezas.back().si;
                    piezas.back() = {c.sql, antes + c.si, antes + c.no, true};
                } else {
                    piezas.push_back({c.sql, std::string(1, c.si), std::string(1, c.no), true});
                }
                break;
        }
        if (c.fin) constante(std::string(1, c.fin));
    }
    std::string sql;
    for (const Pieza& p : piezas) {
        if (!sql.empty()) sql += " || ";
        if (p.senal)
            sql += "IIF(" + p.sql + ", " + Literal(p.si) + ", " + Literal(p.no) + ")";
        else
            sql += p.sql.empty() ? Literal(p.si) : p.sql;
    }
    return sql;
}

void TRegistroFlujo::Leer(std::string_view fila, std::size_t& posicion,
                          std::vector<std::string_view>& campos) const {
    campos.clear();
    std::size_t en = posicion;
    if (marca_ && (en >= fila.size() || fila[en++] != marca_)) Roto();
    // The text from `en` to the next `fin`, which is passed.
    const auto hasta = [&](char fin) {
        const std::size_t termina = fila.find(fin, en);
        if (termina == std::string_view::npos) Roto();
        const std::string_view texto = fila.substr(en, termina - en);
        en = termina + 1;
        return texto;
    };
    for (const Descrito& c : campos_) {
        switch (c.forma) {
            case Forma::Texto:
                if (c.fin) {
                    campos.push_back(hasta(c.fin));
                } else {
                    const std::size_t termina =
                        std::min(fila.find_first_not_of("0123456789-.~", en), fila.size());
                    campos.push_back(fila.substr(en, termina - en));
                    en = termina;
                }
                continue;
            case Forma::Contado: {
                const std::string_view largo = hasta(':');
                std::size_t n = 0;
                const auto [fin, error] =
                    std::from_chars(largo.data(), largo.data() + largo.size(), n);
                if (largo.empty() || error != std::errc() || fin != largo.data() + largo.size() ||
                    n >= fila.size() - en || fila[en + n] != c.fin)
                    Roto();
                campos.push_back(fila.substr(en, n));
                en += n + 1;
                continue;
            }
            case Forma::Senal:
                if (en >= fila.size() || (fila[en] != c.si && fila[en] != c.no)) Roto();
                campos.push_back(fila[en++] == c.si ? "1" : "0");
                if (c.fin && (en >= fila.size() || fila[en++] != c.fin)) Roto();
                continue;
        }
    }
    posicion = en;
}

}  // namespace orbisal::calc
