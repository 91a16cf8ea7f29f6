// Records encoded by the page's data description (DisenoDatos.h): values are put by the
// description's names, checked when compiled, and written in the description's order, so the
// writer holds no layout of its own. Failures are std::logic_error: a value a field cannot hold
// or a field left unset is a fault of the writer, never of the data.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/informe/DisenoDatos.h"

namespace orbisal::tools {

// A field's value: a number (every numeric type) or a text (borrowed until written).
struct TValor {
    TValor() = default;
    TValor(double numero) : Numero(numero) {}           // NOLINT: implicit, as a value is put
    TValor(std::string_view texto) : Texto(texto) {}    // NOLINT
    TValor(const std::string& texto) : Texto(texto) {}  // NOLINT
    double Numero = 0;
    std::string_view Texto;
};

class TCompuesto;

// The scale for a record's amounts: the least at which each is a whole number the reader gets
// back exactly, or "binaria".
double EscalaDe(std::span<const double> valores);

// The values of one list of fields.
class TRegistro {
public:
    explicit TRegistro(std::span<const diseno::TCampo> campos);

    // Puts the field `nombre` of `Campos`, which must be the list this record was made for.
    template <const auto& Campos, diseno::TNombre nombre>
    TRegistro& Poner(TValor valor) {
        constexpr std::size_t k = diseno::Indice(Campos, nombre);
        if (campos_.data() != Campos) throw std::logic_error("a field put in another record");
        return Poner(k, valor);
    }
    TRegistro& Poner(std::size_t campo, TValor valor);

    std::span<const diseno::TCampo> Campos() const noexcept { return campos_; }
    // The number put in a field of this name; false when it has none.
    bool Numero(std::string_view nombre, double& numero) const;
    // One field's bytes; a field that depends on another finds it here or in `ambito`.
    void EscribirCampo(std::string& out, std::size_t campo, const TCompuesto* ambito) const;
    void Escribir(std::string& out, const TCompuesto* ambito) const;

private:
    double Segun(const diseno::TCampo& campo, const TCompuesto* ambito) const;

    std::span<const diseno::TCampo> campos_;
    std::vector<TValor> valores_;
    std::vector<bool> puestos_;
};

// One record of a list of parts (a table block, a series): the records of the parts that come
// once are kept until the end; those of repeated parts are encoded as they are added, each
// field to its own column when the part is by columns. The fields that count a part are set
// from the number of its records when the whole is written.
class TCompuesto {
public:
    explicit TCompuesto(std::span<const diseno::TParte> partes);

    // The record of a part that comes once.
    TRegistro& Unico(std::size_t parte);
    // A record for a repeated part, to fill and pass to Agregar.
    TRegistro Nuevo(std::size_t parte) const { return TRegistro(partes_[parte].Campos); }
    void Agregar(std::size_t parte, const TRegistro& registro);
    std::size_t Veces(std::size_t parte) const noexcept { return escritas_[parte].Veces; }
    // The value of a field of the parts that come once, for a field that depends on it.
    double Numero(std::string_view nombre) const;
    // The whole record's bytes.
    std::string Bytes();

private:
    struct TEscrita {
        std::unique_ptr<TRegistro> Unico;   // a part that comes once
        std::vector<std::string> Columnas;  // a repeated part: one string, or one per field
        std::size_t Veces = 0;
    };
    std::span<const diseno::TParte> partes_;
    std::vector<TEscrita> escritas_;
};

}  // namespace orbisal::tools
