// Level formulas.
#include "calc/Niveles.h"

#include "platform/Convert.h"

namespace orbisal::calc {

TNiveles CalcularNiveles(double vpd, const TPerfilDias& perfil, double puntoReordenGuardado) {
    TNiveles n;
    n.InvMaximo = platform::RoundHalfEven(vpd * perfil.DiasInvMax);
    n.InvMinimo = platform::RoundHalfEven(vpd * perfil.DiasInvMin);
    // The reorder point adds the minimum after it is rounded: vpd 2.5 with 3 minimum days gives
    // 7.5, rounded to 8, and 2 delivery days then give 5 + 8 = 13.
    n.PuntoReorden = perfil.ConservaPuntoReorden()
                         ? puntoReordenGuardado
                         : platform::RoundHalfEven(vpd * perfil.DiasEntregaProm + n.InvMinimo);
    return n;
}

}  // namespace orbisal::calc
