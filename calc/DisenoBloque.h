// The layout of an EXECUTE BLOCK, built by declaring: each input, output, variable or cursor
// declared reserves its name and writes its declaration, and an input or an output takes the
// next position among the markers or the columns. The text and the positions the block is
// bound and read by come from the same declarations, so nothing is kept in agreement by hand.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace orbisal::calc {

// A declaration the layout refuses: its name is taken, or cannot be written unquoted. Origen
// is the statement the name came from ("" for the block's own names), of the two that clash
// the one that is not the block's.
class ENombreBloque : public platform::Exception {
public:
    ENombreBloque(std::string nombre, std::string origen, bool repetido);
    const std::string& Nombre() const noexcept { return nombre_; }
    const std::string& Origen() const noexcept { return origen_; }
    bool Repetido() const noexcept { return repetido_; }

private:
    std::string nombre_, origen_;
    bool repetido_;
};

class TDisenoBloque {
public:
    // Each raises ENombreBloque for a name already declared, or one that is not an upper-case
    // regular identifier. `origen` names the statement the name comes from, for that message.
    std::size_t Entrada(const std::string& nombre, const std::string& tipo,
                        const std::string& origen = {});
    std::size_t Salida(const std::string& nombre, const std::string& tipo,
                       const std::string& origen = {});
    // DECLARE nombre tipo [= inicial];
    void Variable(const std::string& nombre, const std::string& tipo,
                  const std::string& inicial = {}, const std::string& origen = {});
    // DECLARE nombre CURSOR FOR (select);
    void Cursor(const std::string& nombre, const std::string& select);

    // The inputs' names in marker order.
    const std::vector<std::string>& Entradas() const noexcept { return entradas_; }
    std::size_t Salidas() const noexcept { return salidas_.size(); }
    // The position of a declared output; EDatabaseError for a name that is not one.
    std::size_t Columna(const std::string& nombre) const;

    // The whole block: its inputs, its outputs, its declarations, then `cuerpo` (BEGIN ... END).
    std::string Texto(const std::string& cuerpo) const;

private:
    void Reservar(const std::string& nombre, const std::string& origen);

    std::map<std::string, std::string> origenes_;  // every name declared, with its origin
    std::vector<std::string> entradas_, declaracionesEntrada_;
    std::vector<std::string> salidas_, declaracionesSalida_;
    std::vector<std::string> declaraciones_;
};

}  // namespace orbisal::calc
