// The levels of one article: a pure function of its average daily sale, its days-of-inventory
// profile and the reorder point already stored, so that both ways of running the calculation
// publish the same values and the formulas can be checked without a database.
#pragma once

namespace orbisal::calc {

struct TPerfilDias {
    double DiasInvMax = 0, DiasInvMin = 0, DiasEntregaProm = 0;
    // Without delivery days the stored reorder point stays as it is: only then is it read.
    bool ConservaPuntoReorden() const noexcept { return DiasEntregaProm == 0; }
};

struct TNiveles {
    double InvMaximo = 0, InvMinimo = 0, PuntoReorden = 0;
    bool operator==(const TNiveles&) const = default;
};

// Each level the average times its days, rounded half to even; the reorder point adds the
// minimum to the sales of the delivery days, or keeps `puntoReordenGuardado` unrounded when the
// profile has no delivery days (0 for an article without a stored row).
TNiveles CalcularNiveles(double vpd, const TPerfilDias& perfil, double puntoReordenGuardado);

}  // namespace orbisal::calc
