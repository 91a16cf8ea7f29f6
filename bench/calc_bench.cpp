// Benchmark of the warehouse calculation on its own: one warehouse of a generated company
// database, embedded. Prints articles per second, statements and fetches per article, the
// batches replayed article by article, and the peak resident memory. Usage: orbisal-bench-calc
// DATABASE [WAREHOUSE]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "calc/CalcNivInvKav.h"
#include "db/firebird/Client.h"
#include "platform/FormatSettings.h"

int main(int argc, char** argv) {
    using namespace orbisal;
    // Exit 2 for wrong usage keeps it apart from 1, which means a failure during the run.
    if (argc < 2) {
        std::fputs("usage: orbisal-bench-calc DATABASE [WAREHOUSE]\n", stderr);
        return 2;
    }
    try {
        platform::TFormatSettings settings;  // dd/MM/yyyy, "."
        platform::SetFormatSettings(settings);
        db::TkavDADatabase database;
        db::TkavDATransaction transaction;
        database.DBName = argv[1];
        database.DBParams = {"user_name=SYSDBA", "password=masterkey"};
        database.Options.Charset = "ISO8859_1";
        transaction.SetTPBMode(db::TTPBMode::tpbDefault);
        // With nowait a lock conflict raises at once instead of waiting, so the timing never
        // includes a wait for another transaction.
        transaction.TRParams = {"read_committed", "rec_version", "nowait"};
        transaction.SetDefaultDatabase(&database);

        // Weekly periods over 2024, the highest and the lowest week dropped, Monday to Saturday.
        config::TkavParametrosCaptura p;
        // The values are written in the same form LlenarParametros stores them: "-1" for a true
        // ELIMINAR_ATIPICOS, dates as day/month/year text.
        for (const auto& [k, v] : {std::pair{"TIPO_PERIODO", "S"},
                                   {"PERIODOS", "52"},
                                   {"ELIMINAR_ATIPICOS", "-1"},
                                   {"PERIODOS_ALTOS", "1"},
                                   {"PERIODOS_BAJOS", "1"},
                                   {"FECHA_INI_PER", "01/01/2024"},
                                   {"FECHA_FIN_PER", "29/12/2024"}})
            p.SetParam(k, v, "");
        const platform::TStringList dias{"1", "2", "3", "4", "5", "6"};
        // The order matters: SetVentaPromedioDiaria hands the transaction already set to the sales
        // object, and SetDiasLaborales forwards the days to that object, so it must come after.
        calc::TVentaPromedioDiaria ventas(p);
        calc::TkavCalcNivInv calc;
        calc.SetTransaction(transaction);
        calc.SetVentaPromedioDiaria(ventas);
        calc.SetDiasLaborales(dias);
        // Without a second argument warehouse 1 is used; a non-numeric argument gives 0.
        calc.AlmacenId = argc > 2 ? std::atoi(argv[2]) : 1;

        // Counters are read before and after, so only the differences, this calculation's
        // statements and fetches, are reported.
        const auto before = db::firebird::Stats();
        const auto start = std::chrono::steady_clock::now();
        // Returns 0 when the warehouse has no profile, with nothing calculated.
        const std::int32_t articles = calc.Calcular();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto after = db::firebird::Stats();
        transaction.Rollback();  // a benchmark leaves the database as it found it

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // n avoids dividing by zero for statements and fetches when no article was processed;
        // articles/second divides by the elapsed seconds.
        const double n = articles > 0 ? articles : 1;
        std::printf("articles            %d\n", articles);
        std::printf("seconds             %.2f\n", seconds);
        std::printf("articles/second     %.0f\n", articles / seconds);
        std::printf("statements/article  %.2f\n",
                    static_cast<double>(after.Executes - before.Executes) / n);
        std::printf("fetches/article     %.2f\n",
                    static_cast<double>(after.Fetches - before.Fetches) / n);
        std::printf("batches replayed    %lld\n", static_cast<long long>(calc.LotesRepetidos));
        std::printf("prepares            %llu\n",
                    static_cast<unsigned long long>(after.Prepares - before.Prepares));
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
        std::printf("peak RSS (MiB)      %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbisal-bench-calc: %s\n", e.what());
        return 1;
    }
}
