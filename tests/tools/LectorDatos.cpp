// The test's reader of a page's data.
#include "tools/LectorDatos.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace orbisal::test {
namespace {

using nlohmann::json;

// Every reading error goes out through here as std::runtime_error with a common prefix; it never
// returns, which lets callers omit a return after it.
[[noreturn]] void Mal(const std::string& que) {
    throw std::runtime_error("page data: " + que);
}

// The text of <script ... id="ID">...</script>.
std::string Elemento(const std::string& html, const std::string& id) {
    // The element is found by its literal id="ID"> text at the first place it occurs, so the id
    // must be the tag's last attribute.
    const std::string abre = "id=\"" + id + "\">";
    const std::size_t a = html.find(abre);
    if (a == std::string::npos) Mal("no element " + id);
    // The search for the end starts at the opening, so an earlier script's </script> is never
    // taken as this element's end.
    const std::size_t b = html.find("</script>", a);
    if (b == std::string::npos) Mal("element " + id + " never ends");
    return html.substr(a + abre.size(), b - a - abre.size());
}

std::string Inflar(const std::string& base64, std::uint64_t tamano) {
    // Every four Base64 characters decode to three bytes; the three extra bytes are a margin.
    std::string comprimido(base64.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(comprimido.data()),
                                  reinterpret_cast<const unsigned char*>(base64.data()),
                                  static_cast<int>(base64.size()));
    // EVP_DecodeBlock returns -1 on invalid input. For example, "QQ==" gives n = 3, and removing
    // two padding bytes leaves one real byte.
    if (n < 0 || base64.size() % 4 != 0) Mal("not Base64");
    // EVP_DecodeBlock counts the padding as bytes.
    const std::size_t relleno = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
    comprimido.resize(static_cast<std::size_t>(n) - relleno);
    // If the stream inflates to more than tamano bytes, the spare byte gets filled or uncompress
    // reports a full buffer; either way largo differs from tamano and reading fails.
    std::string crudo(tamano + 1, '\0');  // one more: a stream longer than meta says fails
    uLongf largo = static_cast<uLongf>(crudo.size());
    if (uncompress(reinterpret_cast<Bytef*>(crudo.data()), &largo,
                   reinterpret_cast<const Bytef*>(comprimido.data()),
                   static_cast<uLong>(comprimido.size())) != Z_OK ||
        largo != tamano)
        Mal("a stream does not inflate to the size meta gives");
    crudo.resize(largo);
    return crudo;
}

// Reads fields one after another from bytes_ at the caller's cursor p_, so the position survives
// this object. Fields of parts that come once are kept in unicos_, so that later parts can use
// them as counts or sizes.
class Lector {
public:
    Lector(const json& diseno, std::string_view bytes, std::size_t& p)
        : diseno_(diseno), bytes_(bytes), p_(p) {}

    // Parts are read in the description's order, so a count or size must come from a once-only
    // part read earlier. With porColumnas, one field is read for every row before the next field;
    // otherwise each row is read whole in turn.
    TLeido Registro(const json& partes) {
        TLeido leido;
        for (const json& parte : partes) {
            auto& registros = leido[parte.at("nombre").get<std::string>()];
            if (!parte.contains("veces")) {
                registros.push_back(Campos(parte.at("campos")));
                for (const auto& [nombre, valor] : registros.back()) unicos_[nombre] = valor;
                continue;
            }
            // The number of rows is a field of an earlier once-only part, for example a field
            // holding 3 gives three records.
            const auto veces = static_cast<std::size_t>(Numero(Unico(parte.at("veces"))));
            registros.resize(veces);
            if (parte.value("porColumnas", false)) {
                for (const json& campo : parte.at("campos"))
                    for (auto& r : registros) r[campo.at("nombre")] = Campo(campo, r);
            } else {
                for (auto& r : registros) r = Campos(parte.at("campos"));
            }
        }
        return leido;
    }

private:
    TRegistroLeido Campos(const json& campos) {
        TRegistroLeido r;
        for (const json& campo : campos) r[campo.at("nombre")] = Campo(campo, r);
        return r;
    }

    const TValorLeido& Unico(const std::string& nombre) const {
        const auto it = unicos_.find(nombre);
        if (it == unicos_.end()) Mal("no field " + nombre + " read before it is needed");
        return it->second;
    }

    TValorLeido Campo(const json& campo, const TRegistroLeido& r) {
        const std::string tipo = campo.at("tipo");
        double segun = 0;
        if (campo.contains("segun")) {
            const std::string nombre = campo.at("segun");
            // The size or scale is looked up first in the record being built, then among the
            // once-only fields. For example, a texto field whose segun field holds 5 reads five
            // bytes.
            segun = Numero(r.count(nombre) ? r.at(nombre) : Unico(nombre));
        }
        if (tipo == "u8") return static_cast<double>(Entero(1));
        // Only the low byte is reinterpreted as signed, so 0xFF reads as -1.
        if (tipo == "i8") return static_cast<double>(static_cast<std::int8_t>(Entero(1)));
        if (tipo == "u16") return static_cast<double>(Entero(2));
        if (tipo == "u32") return static_cast<double>(Entero(4));
        if (tipo == "i32") return static_cast<double>(static_cast<std::int32_t>(Entero(4)));
        if (tipo == "f64") return std::bit_cast<double>(Entero(8));
        if (tipo == "varint") return Varint();
        if (tipo == "cantidad") return Cantidad(segun);
        if (tipo == "texto") return Texto(static_cast<std::size_t>(segun));
        Mal("unknown type " + tipo);
    }

    // n bytes, little-endian.
    std::uint64_t Entero(int n) {
        Hay(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[p_++])) << (8 * k);
        return v;
    }

    // As the script reads it: into a double, seven bits at a time.
    double Varint() {
        // Each byte adds its low seven bits times 128^i, and a set high bit means another byte
        // follows. For example, 0xAC 0x02 gives 44 + 2·128 = 300.
        double v = 0, m = 1;
        unsigned char b = 0;
        do {
            Hay(1);
            b = static_cast<unsigned char>(bytes_[p_++]);
            v += (b & 127) * m;
            m *= 128;
        } while (b & 128);
        return v;
    }

    double Cantidad(double escala) {
        // A scale equal to the description's binary marker means a raw f64. Any other scale reads
        // a zigzag varint scaled down by a power of ten. For example, z = 5 with scale 2 gives
        // -(5+1)/2 = -3, then -3 / 100 = -0.03.
        if (escala == diseno_.at("escala").at("binaria").get<double>())
            return std::bit_cast<double>(Entero(8));
        const double z = Varint();
        const double entero = std::fmod(z, 2) != 0 ? -(z + 1) / 2 : z / 2;
        double potencia = 1;
        // The scale is truncated to an int; zero or a negative scale leaves the divisor at 1.
        for (int e = 0; e < static_cast<int>(escala); ++e) potencia *= 10;
        return entero / potencia;
    }

    std::string Texto(std::size_t n) {
        Hay(n);
        // Text is taken as raw bytes with no change of encoding.
        std::string t(bytes_.substr(p_, n));
        p_ += n;
        return t;
    }

    void Hay(std::size_t n) const {
        // Testing p_ > size first keeps size - p_ from wrapping around below zero.
        if (p_ > bytes_.size() || bytes_.size() - p_ < n) Mal("the bytes end inside a record");
    }

    const json& diseno_;
    std::string_view bytes_;
    std::size_t& p_;
    TRegistroLeido unicos_;  // the fields of the parts that come once
};

}  // namespace

// Accepts only the double alternative; a text value throws.
double Numero(const TValorLeido& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    Mal("a text where a number was expected");
}

TPaginaLeida LeerPagina(const std::string& html) {
    TPaginaLeida leida;
    // Meta is parsed first because it gives the inflated size of each stream.
    leida.Meta = json::parse(Elemento(html, "meta"));
    leida.Tabla = Inflar(Elemento(html, "tabla"), leida.Meta.at("tabla").get<std::uint64_t>());
    leida.Series = Inflar(Elemento(html, "series"), leida.Meta.at("series").get<std::uint64_t>());
    return leida;
}

TLeido LeerRegistro(const json& diseno, const std::string& registro, std::string_view bytes,
                    std::size_t& p) {
    // A new Lector for each call starts with no once-only fields, so a record can only use counts
    // read within itself; p moves past the record for the caller's next call.
    return Lector(diseno, bytes, p).Registro(diseno.at(registro));
}

}  // namespace orbisal::test
