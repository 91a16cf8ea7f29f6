// The description, spelled for the page's script.
#include "tools/informe/DisenoDatos.h"

#include "tools/informe/Pagina.h"

namespace orbisal::tools::diseno {
namespace {

// Each encoding has its spelling, the one the page's script expects in a field's "tipo".
const char* NombreTipo(TTipo t) {
    switch (t) {
        case TTipo::U8:
            return "u8";
        case TTipo::I8:
            return "i8";
        case TTipo::U16:
            return "u16";
        case TTipo::U32:
            return "u32";
        case TTipo::I32:
            return "i32";
        case TTipo::F64:
            return "f64";
        case TTipo::Varint:
            return "varint";
        case TTipo::Cantidad:
            return "cantidad";
        case TTipo::Texto:
            return "texto";
    }
    return "";
}

// The description's names are plain identifiers: they need no escaping.
std::string Cadena(const char* nombre) {
    return std::string("\"") + nombre + "\"";
}

std::string Campo(const TCampo& c) {
    std::string j = "{\"nombre\":" + Cadena(c.Nombre) + ",\"tipo\":" + Cadena(NombreTipo(c.Tipo));
    // "segun" appears only for a field whose encoding depends on an earlier one, such as "nombre"
    // after "largo".
    if (c.Segun != nullptr) j += ",\"segun\":" + Cadena(c.Segun);
    return j + "}";
}

std::string Partes(std::span<const TParte> partes) {
    std::string j = "[";
    for (const auto& p : partes) {
        // j stays "[" until the first part is added, so size() > 1 tells whether a comma must come
        // before the part.
        j += (j.size() > 1 ? ",{\"nombre\":" : "{\"nombre\":") + Cadena(p.Nombre) + ",\"campos\":[";
        for (std::size_t k = 0; k < p.Campos.size(); ++k) j += (k ? "," : "") + Campo(p.Campos[k]);
        j += "]";
        if (p.Veces != nullptr) j += ",\"veces\":" + Cadena(p.Veces);
        if (p.PorColumnas) j += ",\"porColumnas\":true";
        j += "}";
    }
    return j + "]";
}

std::string Grupo(const TGrupo& g) {
    // Writes a member, not an object, for example "estado":{"calculado":1,"conAntes":2}, which
    // DisenoJson splices after a comma inside its own braces.
    std::string j = Cadena(g.Nombre) + ":{";
    for (std::size_t k = 0; k < g.Constantes.size(); ++k)
        j += (k ? "," : "") + Cadena(g.Constantes[k].Nombre) + ":" + Numero(g.Constantes[k].Valor);
    return j + "}";
}

}  // namespace

std::string DisenoJson() {
    // The result reads
    // {"bloque":[...],"serie":[...],"estado":{...},"escala":{...},"descarte":{...},"sin":{...}},
    // with the groups in kGrupos order.
    std::string j = "{\"bloque\":" + Partes(kBloque) + ",\"serie\":" + Partes(kSerie);
    for (const auto& g : kGrupos) j += "," + Grupo(g);
    return j + "}";
}

}  // namespace orbisal::tools::diseno
