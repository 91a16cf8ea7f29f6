// Configuration file checks, in the order their messages depend on.
#include "config/ArchivoConfigCalcNivInv.h"

#include <sys/stat.h>

#include "config/EncryptKav.h"
#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/Secret.h"
#include "platform/Text1252.h"

namespace orbisal::config {
namespace {

// The message of a failed check: the general first line, CR LF, the specific second line.
std::string Mensaje(const char* segundaLinea) {
    // Mensaje("") gives the first line and CR LF alone, so a caller can append a second line of
    // its own.
    return platform::Cp1252(std::string("No fue posible leer el archivo de configuración.\r\n") +
                            segundaLinea);
}

// Used both when an attribute is missing and when its value is not one the check allows.
std::string NoIndicado(const char* atributo) {
    return Mensaje(
        (std::string("El atributo ") + atributo + " no está indicado en el archivo.").c_str());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // A directory or a path that stat cannot reach counts as absent.
    return stat(platform::FsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The match is exact and case-sensitive, so "s" is not "S".
bool Either(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (value == a) return true;
    return false;
}

}  // namespace

// The TVentaPromedioDiaria constructor raises this same text, so both checks report the range
// alike.
std::string MensajePeriodosFueraDeRango() {
    return Mensaje(
        ("El atributo PERIODOS debe ser un número de 1 a " + std::to_string(kMaxPeriodos) + ".")
            .c_str());
}

TkavArchivoConfigCalcNivInv::~TkavArchivoConfigCalcNivInv() {
    WipePassword();
}

void TkavArchivoConfigCalcNivInv::WipePassword() noexcept {
    platform::Wipe(Password);
}

bool TkavArchivoConfigCalcNivInv::ReadConfiguracion(const std::string& path, std::string& error) {
    // Cleared first, so a successful read leaves `error` empty.
    error.clear();
    if (!FileExists(path)) {
        error = Mensaje("Verifique que el archivo exista en el directorio especificado.");
        return false;
    }
    try {
        Parametros.LoadArchivo(path);
    } catch (const platform::Exception& e) {  // unreadable, too large, or not 1252 text
        // Gives the general first line, CR LF, then the exception's own message as the second
        // line.
        error = Mensaje("") + e.Message();
        return false;
    }
    auto fail = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    // The checks run in this order, so only the first failing attribute is reported.
    VersionArchivo = Parametros.GetParam("VERSION_ARCHIVO");
    // A missing or non-numeric VERSION_ARCHIVO is reported as not indicated.
    if (!platform::TryStrToFloat(VersionArchivo)) return fail(NoIndicado("VERSION_ARCHIVO"));
    Conexion = Parametros.GetParam("CONEXION");
    if (Conexion.empty()) return fail(NoIndicado("CONEXION"));
    Empresa = Parametros.GetParam("EMPRESA");
    if (Empresa.empty()) return fail(NoIndicado("EMPRESA"));
    UserName = Parametros.GetParam("USER_NAME");
    if (UserName.empty()) return fail(NoIndicado("USER_NAME"));
    GrupoAlmacenes = Parametros.GetParam("GRUPO_ALMACENES");
    if (!Either(GrupoAlmacenes, {"S", "X", "T"})) return fail(NoIndicado("GRUPO_ALMACENES"));

    platform::TStringList items;
    SplitTexto(Parametros.GetParam("ALMACENES_SELECCIONADOS"), ",", items);
    for (const auto& item : items) AlmacenesSeleccionados.Add(item);
    // With "T" an empty list passes; with "S" or "X" at least one warehouse is required.
    if (GrupoAlmacenes != "T" && AlmacenesSeleccionados.Empty())
        return fail(Mensaje("El archivo no incluye la lista de almacenes a procesar."));

    TipoPeriodo = Parametros.GetParam("TIPO_PERIODO");
    Periodos = platform::StrToInt(Parametros.GetParam("PERIODOS"));
    SplitTexto(Parametros.GetParam("DIAS_SEMANA"), ",", items);
    for (const auto& item : items) DiasSemana.Add(item);
    EliminarAtipicos = platform::StrToBool(Parametros.GetParam("ELIMINAR_ATIPICOS"));
    PeriodosAltaVta = platform::StrToInt(Parametros.GetParam("PERIODOS_ALTA_VTA"));
    PeriodosBajaVta = platform::StrToInt(Parametros.GetParam("PERIODOS_BAJA_VTA"));
    FechaIniPer = Parametros.GetParam("FECHA_INI_PER");
    FechaFinPer = Parametros.GetParam("FECHA_FIN_PER");

    if (!Either(TipoPeriodo, {"S", "M", "P"})) return fail(NoIndicado("TIPO_PERIODO"));
    // For S or M, PERIODOS 0 is reported as not indicated, while -3 gets the range message. For P,
    // 0 or less passes here because the constructor raises it to 1. The upper bound kMaxPeriodos
    // applies to every type.
    if (TipoPeriodo != "P" && Periodos == 0) return fail(NoIndicado("PERIODOS"));
    if ((TipoPeriodo != "P" && Periodos < 1) || Periodos > kMaxPeriodos)
        return fail(MensajePeriodosFueraDeRango());
    // Only the single-period type requires both dates at this point.
    if (TipoPeriodo == "P" && FechaIniPer.empty()) return fail(NoIndicado("FECHA_INI_PER"));
    if (TipoPeriodo == "P" && FechaFinPer.empty()) return fail(NoIndicado("FECHA_FIN_PER"));

    const std::string cifrado = Parametros.GetParam("PASSWORD");
    if (cifrado.empty()) return fail(NoIndicado("PASSWORD"));
    // DecryptTexto may write to `error`; an empty result replaces that with the damaged-file
    // message.
    Password = DecryptTexto(cifrado, Clave1, Clave2, error);
    if (Password.empty())
        return fail(Mensaje("Verifique que el archivo no esté dañado y vuelva a intentar leerlo."));
    return true;
}

}  // namespace orbisal::config
