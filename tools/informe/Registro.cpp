// Encoding by the description: each type's bytes, and records put together part by part.
#include "tools/informe/Registro.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "tools/informe/Pagina.h"

namespace orbisal::tools {
namespace {

// Crudo copies a value's bytes in the machine's own order. The data is therefore little-endian
// only because the machine is.
static_assert(std::endian::native == std::endian::little, "the page's data is little-endian");

namespace d = diseno;

// Both values are read from the data description at compile time. The scale named binaria means
// the amount is stored as raw F64 bytes instead of as a scaled whole number.
constexpr auto kEscalaMaxima = static_cast<std::size_t>(d::Valor(d::kEscala, "maxima"));
constexpr double kEscalaBinaria = d::Valor(d::kEscala, "binaria");

// The exact powers of ten a scale may take (each product is exact up to 10^22).
constexpr auto kPotencias = [] {
    std::array<double, kEscalaMaxima + 1> p{};
    p[0] = 1;
    for (std::size_t e = 1; e < p.size(); ++e) p[e] = p[e - 1] * 10;
    return p;
}();

// The message shows the value that did not fit: its text when it has one, otherwise its number.
[[noreturn]] void NoCabe(const d::TCampo& campo, const TValor& v) {
    throw std::logic_error(std::string("the page's field ") + campo.Nombre + " cannot hold " +
                           (v.Texto.empty() ? Numero(v.Numero) : std::string(v.Texto)));
}

template <class T>
void Crudo(std::string& out, T valor) {
    // memcpy copies the object's bytes exactly, with no cast through another pointer type.
    char bytes[sizeof valor];
    std::memcpy(bytes, &valor, sizeof valor);
    out.append(bytes, sizeof valor);
}

// A whole number the type holds, or the writer's fault.
template <class T>
void Entero(std::string& out, const d::TCampo& campo, const TValor& v) {
    const double x = v.Numero;
    // The test is written as a negated conjunction so that NaN fails it too. For a U8 field, 300
    // fails on the maximum of 255, and 2.5 fails the trunc test.
    if (!(x >= static_cast<double>(std::numeric_limits<T>::min()) &&
          x <= static_cast<double>(std::numeric_limits<T>::max()) && x == std::trunc(x)))
        NoCabe(campo, v);
    Crudo(out, static_cast<T>(x));
}

void Varint(std::string& out, std::uint64_t v) {
    // Seven bits at a time, lowest first, with the high bit set on every byte but the last. For
    // example, 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// A whole number of 10^-scale that the script's varint still holds exactly once zigzagged
// (it reads into a double: below 2^53), and that divides back to the same value.
bool Exacta(double x, double potencia, double& entero) {
    entero = std::nearbyint(x * potencia);
    // The bound is 2^52 because zigzag doubles the value, and the doubled value must stay below
    // 2^53. For example, 1.25 at scale 2 gives 125, and 125/100 == 1.25, so it passes. 0.1 at
    // scale 0 gives 0, which fails.
    return std::fabs(entero) < 0x1p52 && entero / potencia == x;
}

void Cantidad(std::string& out, const d::TCampo& campo, const TValor& v, double escala) {
    if (escala == kEscalaBinaria) return Crudo(out, v.Numero);
    // Rejects a NaN scale and any scale outside 0..kEscalaMaxima before it is used as an index
    // into kPotencias.
    if (!(escala >= 0 && escala <= static_cast<double>(kEscalaMaxima))) NoCabe(campo, v);
    double r = 0;
    // Only a value the reader divides back exactly: the scale was chosen for it.
    if (!Exacta(v.Numero, kPotencias[static_cast<std::size_t>(escala)], r)) NoCabe(campo, v);
    const auto n = static_cast<std::int64_t>(r);
    // Zigzag encoding: n >= 0 becomes 2n and n < 0 becomes 2(-n-1)+1. So 0, -1, 1, -2 become 0, 1,
    // 2, 3. Writing -(n+1) keeps the negation inside int64 range.
    Varint(out, n < 0 ? (static_cast<std::uint64_t>(-(n + 1)) << 1) | 1
                      : static_cast<std::uint64_t>(n) << 1);
}

}  // namespace

// Tries scales from 0 upward and returns the first at which every value is exact. For {1.5, 2.25}:
// scale 0 fails on 1.5, and scale 1 fails on 2.25 (22.5 rounds to even, giving 22). Scale 2 gives
// 150 and 225, so the result is 2. An empty span returns 0, and a value no scale fits returns
// binaria.
double EscalaDe(std::span<const double> valores) {
    for (std::size_t e = 0; e <= kEscalaMaxima; ++e) {
        const bool exacta = std::all_of(valores.begin(), valores.end(), [&](double x) {
            double r = 0;
            return Exacta(x, kPotencias[e], r);
        });
        if (exacta) return static_cast<double>(e);
    }
    return kEscalaBinaria;
}

// Every field starts unset. Writing one that is still unset raises.
TRegistro::TRegistro(std::span<const d::TCampo> campos)
    : campos_(campos), valores_(campos.size()), puestos_(campos.size()) {}

TRegistro& TRegistro::Poner(std::size_t campo, TValor valor) {
    // at() rejects an index outside the field list before puestos_ is touched.
    valores_.at(campo) = valor;
    puestos_[campo] = true;
    return *this;
}

// Finds the first field of that name, and only if it has been put.
bool TRegistro::Numero(std::string_view nombre, double& numero) const {
    for (std::size_t k = 0; k < campos_.size(); ++k)
        if (nombre == campos_[k].Nombre && puestos_[k]) {
            numero = valores_[k].Numero;
            return true;
        }
    return false;
}

// A field that depends on another takes that field's number from this record first, then from the
// single parts of ambito. Either way, a missing field raises logic_error.
double TRegistro::Segun(const d::TCampo& campo, const TCompuesto* ambito) const {
    if (campo.Segun == nullptr) throw std::logic_error(std::string(campo.Nombre) + " has no field");
    double numero = 0;
    if (Numero(campo.Segun, numero)) return numero;
    if (ambito == nullptr) throw std::logic_error(std::string(campo.Segun) + " is not set");
    return ambito->Numero(campo.Segun);
}

void TRegistro::EscribirCampo(std::string& out, std::size_t k, const TCompuesto* ambito) const {
    const d::TCampo& c = campos_[k];
    const TValor& v = valores_[k];
    if (!puestos_[k])
        throw std::logic_error(std::string("the page's field ") + c.Nombre + " is not set");
    switch (c.Tipo) {
        case d::TTipo::U8:
            return Entero<std::uint8_t>(out, c, v);
        case d::TTipo::I8:
            return Entero<std::int8_t>(out, c, v);
        case d::TTipo::U16:
            return Entero<std::uint16_t>(out, c, v);
        case d::TTipo::U32:
            return Entero<std::uint32_t>(out, c, v);
        case d::TTipo::I32:
            return Entero<std::int32_t>(out, c, v);
        case d::TTipo::F64:
            return Crudo(out, v.Numero);
        case d::TTipo::Varint:
            // A varint field takes only whole numbers from 0 to just below 2^53.
            if (!(v.Numero >= 0 && v.Numero < 0x1p53 && v.Numero == std::trunc(v.Numero)))
                NoCabe(c, v);
            return Varint(out, static_cast<std::uint64_t>(v.Numero));
        case d::TTipo::Cantidad:
            return Cantidad(out, c, v, Segun(c, ambito));
        case d::TTipo::Texto:
            // The text's length field must equal its byte count. The bytes follow with no
            // terminator.
            if (Segun(c, ambito) != static_cast<double>(v.Texto.size())) NoCabe(c, v);
            out += v.Texto;
            return;
    }
}

void TRegistro::Escribir(std::string& out, const TCompuesto* ambito) const {
    for (std::size_t k = 0; k < campos_.size(); ++k) EscribirCampo(out, k, ambito);
}

TCompuesto::TCompuesto(std::span<const d::TParte> partes)
    : partes_(partes), escritas_(partes.size()) {
    // Single parts get their record now. Repeated parts get one column string, or one string per
    // field when the part is stored by columns.
    for (std::size_t k = 0; k < partes.size(); ++k) {
        if (partes[k].Veces == nullptr)
            escritas_[k].Unico = std::make_unique<TRegistro>(partes[k].Campos);
        else
            escritas_[k].Columnas.resize(partes[k].PorColumnas ? partes[k].Campos.size() : 1);
    }
}

TRegistro& TCompuesto::Unico(std::size_t parte) {
    if (!escritas_.at(parte).Unico) throw std::logic_error("a repeated part has no single record");
    return *escritas_[parte].Unico;
}

void TCompuesto::Agregar(std::size_t parte, const TRegistro& registro) {
    const d::TParte& p = partes_[parte];
    TEscrita& e = escritas_[parte];
    // The pointer comparison accepts only records built on this part's own field list, as Nuevo
    // builds them.
    if (e.Unico || registro.Campos().data() != p.Campos.data())
        throw std::logic_error(std::string("a record that is not of the part ") + p.Nombre);
    for (std::size_t k = 0; k < p.Campos.size(); ++k)
        registro.EscribirCampo(e.Columnas[p.PorColumnas ? k : 0], k, this);
    ++e.Veces;
}

double TCompuesto::Numero(std::string_view nombre) const {
    double numero = 0;
    for (const auto& e : escritas_)
        if (e.Unico && e.Unico->Numero(nombre, numero)) return numero;
    throw std::logic_error(std::string(nombre) + " is not set");
}

std::string TCompuesto::Bytes() {
    // Each count from its part's records; two parts counted by one field must agree.
    for (std::size_t k = 0; k < partes_.size(); ++k) {
        const char* veces = partes_[k].Veces;
        if (veces == nullptr) continue;
        // A count field that is already set and differs raises. For example, two parts both
        // counted by one field, with 3 and 4 records, raise. So does a count put by hand that does
        // not match.
        const auto n = static_cast<double>(escritas_[k].Veces);
        bool puesto = false;
        for (auto& e : escritas_) {
            double antes = 0;
            if (!e.Unico) continue;
            const auto campos = e.Unico->Campos();
            for (std::size_t c = 0; c < campos.size(); ++c) {
                if (std::string_view(campos[c].Nombre) != veces) continue;
                if (e.Unico->Numero(veces, antes) && antes != n)
                    throw std::logic_error(std::string("parts of different lengths counted by ") +
                                           veces);
                e.Unico->Poner(c, n);
                puesto = true;
            }
        }
        if (!puesto)
            throw std::logic_error(std::string("no field counts the part ") + partes_[k].Nombre);
    }
    std::string out;
    // Parts are written in description order: a single record's fields, or a repeated part's
    // columns one after another. By columns, every value of the first field comes before any value
    // of the second. The single records are encoded only here, after their count fields have been
    // set.
    for (const auto& e : escritas_) {
        if (e.Unico) e.Unico->Escribir(out, this);
        for (const auto& c : e.Columnas) out += c;
    }
    return out;
}

}  // namespace orbisal::tools
