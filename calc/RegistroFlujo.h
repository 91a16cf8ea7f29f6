// The text records the read block sends the client, each described once: the mark that tells its
// kind and its fields in order, each with how it ends. The PSQL that writes a record and the C++
// that reads it both come from that description, so that no mark, separator or field order is
// typed on two sides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbisal::calc {

class TRegistroFlujo {
public:
    // A record that begins with `marca`, or, with 0, with its first field.
    explicit TRegistroFlujo(char marca = 0) : marca_(marca) {}

    // Each declaration adds the next field and returns its position among them. `sql` is the
    // expression the engine writes the field with.
    // A text without `fin`, then `fin`; at most `ancho` characters. With `fin` 0, a number or
    // a null ("~") that ends where a character that none of them holds begins (the next
    // record's mark), or with the row: the record's last field, one concatenation fewer.
    std::size_t Campo(std::string sql, char fin, std::size_t ancho);
    // A text that may hold any character, "<length>:<text>", then `fin`; at most `ancho`.
    std::size_t Contado(std::string sql, char fin, std::size_t ancho);
    // One character: `si` where the condition `sql` holds, `no` where it does not (or is null);
    // then `fin` unless it is 0.
    std::size_t Senal(std::string sql, char si, char no, char fin = 0);

    char Marca() const noexcept { return marca_; }
    std::size_t Campos() const noexcept { return campos_.size(); }
    const std::string& Sql(std::size_t campo) const { return campos_.at(campo).sql; }
    // The most characters the record takes.
    std::size_t Maximo() const;

    // The PSQL expression that writes the record.
    std::string Escritura() const;
    // Reads the record at `posicion` of `fila`, its mark first, into `campos` (a signal's as
    // "1" or "0"), leaving `posicion` past it. EDatabaseError "The batch read gave a broken
    // record" when the text is not one of these records.
    void Leer(std::string_view fila, std::size_t& posicion,
              std::vector<std::string_view>& campos) const;

private:
    enum class Forma { Texto, Contado, Senal };
    struct Descrito {
        Forma forma;
        std::string sql;
        char fin, si, no;
        std::size_t ancho;
    };
    std::size_t Anadir(Descrito campo);

    char marca_;
    std::vector<Descrito> campos_;
};

}  // namespace orbisal::calc
