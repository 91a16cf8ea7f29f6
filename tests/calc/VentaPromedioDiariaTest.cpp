#include "calc/VentaPromedioDiaria.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/CalcFixture.h"
#include "platform/Exception.h"

namespace orbisal::calc {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

const platform::TStringList kLunesAViernes{"1", "2", "3", "4", "5"};
const platform::TStringList kTodos{"1", "2", "3", "4", "5", "6", "7"};

class Vpd : public test::CalcFixture {
protected:
    Vpd() {
        Almacen(1, "Central");
        for (int id : {1, 2, 50}) Articulo(id, "Articulo " + std::to_string(id));
    }
    // A fresh object for the window, evaluated for article 1 unless told otherwise.
    std::unique_ptr<TVentaPromedioDiaria> Make(const config::TkavParametrosCaptura& p,
                                               const platform::TStringList& dias) {
        auto v = std::make_unique<TVentaPromedioDiaria>(p);
        v->SetTransaction(transaction);
        v->SetDiasLaborales(dias);
        return v;
    }
    double Of(const config::TkavParametrosCaptura& p, const platform::TStringList& dias,
              int articulo = 1, bool traspasos = false) {
        auto v = Make(p, dias);
        v->AplicaVtsTraspasos = traspasos;
        return v->GetVentaPromedioDiaria(1, articulo);
    }
};

// An article's average depends on its own sales alone: with periods of equal quantity at the
// edge of the dropped range, it is the same whether the article is evaluated first or after
// one whose sort reordered the periods.
TEST_F(Vpd, TiedPeriodsGiveTheSameAverageWhateverCameBefore) {
    const struct {
        const char* tipo;
        int periodos;
        const char* ini;
        const char* fin;
        std::vector<std::pair<const char*, double>> article, before;
    } cases[] = {
        {"M",
         4,
         "01/01/2024",
         "30/04/2024",
         {{"2024-01-10", 5}, {"2024-02-10", 5}, {"2024-03-10", 20}, {"2024-04-10", 20}},
         {{"2024-01-11", 1}, {"2024-02-11", 2}, {"2024-03-11", 3}, {"2024-04-11", 4}}},
        // Three months tie for the highest: which one's working days leave the average (January
        // has 23, April 22) is decided by the sort, and must not depend on the article before.
        {"M",
         4,
         "01/01/2024",
         "30/04/2024",
         {{"2024-01-10", 5}, {"2024-02-10", 5}, {"2024-03-10", 1}, {"2024-04-10", 5}},
         {{"2024-01-11", 6}, {"2024-02-11", 6}, {"2024-03-11", 9}}},
        {"S",
         4,
         "01/01/2024",
         "28/01/2024",
         {{"2024-01-02", 5}, {"2024-01-09", 5}, {"2024-01-16", 20}, {"2024-01-23", 20}},
         {{"2024-01-03", 1}, {"2024-01-10", 2}, {"2024-01-17", 3}, {"2024-01-24", 4}}},
    };
    for (const auto& c : cases) {
        db.Exec("DELETE FROM DOCTOS_IN_DET; DELETE FROM DOCTOS_IN");
        for (const auto& [fecha, n] : c.article) Mov(1, fecha, n);
        for (const auto& [fecha, n] : c.before) Mov(2, fecha, n);
        for (const auto& [altos, bajos] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}}) {
            const auto p = Parametros(c.tipo, c.periodos, c.ini, c.fin, true, altos, bajos);
            const double first = Make(p, kLunesAViernes)->GetVentaPromedioDiaria(1, 1);
            auto v = Make(p, kLunesAViernes);
            v->GetVentaPromedioDiaria(1, 2);
            EXPECT_DOUBLE_EQ(v->GetVentaPromedioDiaria(1, 1), first)
                << c.tipo << " " << altos << "/" << bajos << " " << c.article[0].second;
        }
    }
}

TEST_F(Vpd, WeeklyDayCountsFollowTheListEntries) {
    const struct {
        platform::TStringList dias;
        bool atipicos;
        int altos, bajos;
        double total;
    } cases[] = {
        {kLunesAViernes, false, 0, 0, 20},   // 28 - 2 x 4
        {kLunesAViernes, true, 1, 1, 10},    // 28 - 8 - 5 x 2
        {{"1", "1", "2"}, false, 0, 0, 12},  // entries are counted, not weekdays matched
        {kLunesAViernes, false, 3, 3, 20},   // outliers not read when not dropped
        {kLunesAViernes, true, -1, 0, 20},   // a negative count is no count
    };
    for (const auto& c : cases) {
        auto v = Make(Parametros("S", 4, "01/01/2024", "28/01/2024", c.atipicos, c.altos, c.bajos),
                      c.dias);
        EXPECT_EQ(v->TotalDias(), c.total) << c.dias.Text();
    }
}

TEST_F(Vpd, EntriesSubtractAndTheAverageIsNeverNegative) {
    Mov(1, "2024-01-02", 10);                 // a sale
    Mov(1, "2024-01-03", 4, 2, "E");          // a return, same week
    Mov(2, "2024-01-03", 5, 2, "E");          // only returns
    Mov(1, "2024-01-04", 7, 4, "E");          // a purchase: not a sales movement
    Mov(1, "2024-01-05", 9, 1, "S", 1, "P");  // a pending line: not counted
    const auto p = Parametros("S", 4, "01/01/2024", "28/01/2024");
    EXPECT_DOUBLE_EQ(Of(p, kLunesAViernes, 1), 6.0 / 20);
    EXPECT_EQ(Of(p, kLunesAViernes, 2), 0);
    EXPECT_EQ(Of(p, kLunesAViernes, 50), 0);  // no movement at all
}

TEST_F(Vpd, MonthsCountWorkingDaysFromTheStartAndOnlyWholeLastMonths) {
    Mov(1, "2024-01-20", 10), Mov(1, "2024-02-10", 20), Mov(1, "2024-03-15", 30);
    auto whole = Make(Parametros("M", 3, "15/01/2024", "31/03/2024"), kLunesAViernes);
    EXPECT_EQ(whole->DiasPeriodos(),
              (std::vector<TDoubleArray>{{202401, 13}, {202402, 21}, {202403, 21}}));
    EXPECT_DOUBLE_EQ(whole->GetVentaPromedioDiaria(1, 1), 60.0 / 55);
    auto cut = Make(Parametros("M", 3, "15/01/2024", "20/03/2024"), kLunesAViernes);
    EXPECT_EQ(cut->DiasPeriodos()[2][1], 0);  // March ends after the window: no days
    EXPECT_DOUBLE_EQ(cut->GetVentaPromedioDiaria(1, 1), 60.0 / 34);  // its sales still count
    // More months than buckets: the counts beyond the table are dropped.
    auto longer = Make(Parametros("M", 2, "01/01/2024", "31/05/2024"), kLunesAViernes);
    EXPECT_EQ(longer->DiasPeriodos(), (std::vector<TDoubleArray>{{202401, 23}, {202402, 21}}));
}

TEST_F(Vpd, TheQuicksortTieOrderDecidesWhichMonthIsDropped) {
    Mov(1, "2024-01-10", 10), Mov(1, "2024-02-10", 10), Mov(1, "2024-03-10", 5);
    auto v = Make(Parametros("M", 3, "01/01/2024", "31/03/2024", true, 1, 0), kLunesAViernes);
    // January and February tie; the sort places February first, so February and its 21 days
    // are dropped and January's 23 stay.
    EXPECT_DOUBLE_EQ(v->GetVentaPromedioDiaria(1, 1), 15.0 / (23 + 21));
    EXPECT_EQ(v->Cantidades(),
              (std::vector<TDoubleArray>{{202402, 10}, {202401, 10}, {202403, 5}}));
}

TEST_F(Vpd, OnePeriodTakesEveryMovementOfTheWindow) {
    Mov(1, "2024-01-02", 4), Mov(1, "2024-01-09", 4), Mov(1, "2024-01-11", 100);
    const auto p = Parametros("P", 1, "01/01/2024", "10/01/2024");
    EXPECT_EQ(Make(p, kLunesAViernes)->TotalDias(), 8);
    EXPECT_DOUBLE_EQ(Of(p, kLunesAViernes), 1.0);
    EXPECT_EQ(Of(Parametros("P", 1, "01/01/2024", "10/01/2024", true, 1, 0), kLunesAViernes), 0);
}

TEST_F(Vpd, AnswersZeroWhenNothingIsKept) {
    Mov(1, "2024-01-02", 4);
    const struct {
        const char* name;
        config::TkavParametrosCaptura p;
    } cases[] = {
        {"all dropped", Parametros("S", 4, "01/01/2024", "28/01/2024", true, 2, 2)},
        {"end before start", Parametros("S", 4, "28/01/2024", "01/01/2024")},
    };
    for (const auto& c : cases) EXPECT_EQ(Of(c.p, kLunesAViernes), 0) << c.name;
}

// A count below one is one period for "P"; for weeks and months no count below one (or above
// what any window can use) is ever computed: it would make every average 0.
TEST_F(Vpd, PeriodCountsOutOfRange) {
    Mov(1, "2024-01-02", 4);
    const double onePeriod = Of(Parametros("P", 1, "01/01/2024", "28/01/2024"), kLunesAViernes);
    EXPECT_DOUBLE_EQ(onePeriod, 0.2);
    for (const int count : {0, -1, -2147483647 - 1})
        EXPECT_DOUBLE_EQ(Of(Parametros("P", count, "01/01/2024", "28/01/2024"), kLunesAViernes),
                         onePeriod)
            << count;
    const struct {
        const char* tipo;
        int count;
    } refused[] = {{"S", 0}, {"S", -2}, {"M", -2147483647 - 1}, {"S", 50000000}, {"P", 5201}};
    for (const auto& c : refused)
        EXPECT_THROW(Of(Parametros(c.tipo, c.count, "01/01/2024", "28/01/2024"), kLunesAViernes),
                     platform::Exception)
            << c.tipo << " " << c.count;
}

TEST_F(Vpd, TransfersCountOnlyWhenTheWarehouseSaysSo) {
    Mov(1, "2024-01-02", 3);          // sale
    Mov(1, "2024-01-03", 7, 3, "S");  // transfer out
    Mov(1, "2024-01-04", 2, 3, "E");  // transfer in
    const auto p = Parametros("P", 1, "01/01/2024", "10/01/2024");
    EXPECT_DOUBLE_EQ(Of(p, kTodos, 1, false), 0.3);
    EXPECT_DOUBLE_EQ(Of(p, kTodos, 1, true), 0.8);
}

TEST_F(Vpd, KitsCountForTheirComponents) {
    Juego(50, 1, 3);
    Mov(50, "2024-01-02", 2);                  // two kits: six units of article 1
    Mov(50, "2024-01-03", 5, 1, "S", 1, "P");  // pending: not counted
    Mov(1, "2024-01-05", 4);
    Mov(50, "2024-01-06", 1, 1, "S", 2);  // another warehouse
    EXPECT_DOUBLE_EQ(Of(Parametros("P", 1, "01/01/2024", "10/01/2024"), kTodos), 1.0);
}

TEST_F(Vpd, WeeksUseTheIsoWeekWithTheCalendarYear) {
    // 30 December 2024 is in ISO week 1: the buckets are 202401 and 202402.
    Mov(1, "2024-12-31", 7);   // 2024, week 1: counted
    Mov(1, "2025-01-02", 50);  // 2025, week 1: no bucket, left out
    Mov(1, "2025-01-06", 50);  // 2025, week 2: no bucket, left out
    auto v = Make(Parametros("S", 2, "30/12/2024", "12/01/2025"), kTodos);
    EXPECT_DOUBLE_EQ(v->GetVentaPromedioDiaria(1, 1), 7.0 / 14);
    EXPECT_EQ(v->Cantidades()[0][0], 202401);
    EXPECT_EQ(v->Cantidades()[1][0], 202402);
}

TEST_F(Vpd, AWindowLongerThanThePeriodsLeavesTheRestOut) {
    Mov(1, "2024-01-02", 8);   // week 1
    Mov(1, "2024-01-16", 80);  // week 3: beyond two buckets
    EXPECT_DOUBLE_EQ(Of(Parametros("S", 2, "01/01/2024", "28/01/2024"), kLunesAViernes),
                     8.0 / (28 - 2 * 2));
}

TEST_F(Vpd, NoWorkingDayWithSalesIsADivisionByZero) {
    Mov(1, "2024-01-02", 4);
    EXPECT_THAT([&] { Of(Parametros("P", 1, "01/01/2024", "10/01/2024"), {"8"}); },
                ThrowsMessage<platform::EZeroDivide>(StrEq("Floating point division by zero")));
}

TEST_F(Vpd, ASettingThatDoesNotConvertStopsTheConstruction) {
    const struct {
        const char* key;
        const char* value;
        bool atipicos;
        const char* message;
    } cases[] = {
        {"FECHA_INI_PER", "32/01/2024", false, "'32/01/2024' is not a valid date"},
        {"FECHA_FIN_PER", "", false, "'' is not a valid date"},
        {"ELIMINAR_ATIPICOS", "quizas", false, "'quizas' is not a valid boolean value"},
        {"PERIODOS", "", false, "'' is not a valid integer value"},
        {"PERIODOS_ALTOS", "x", true, "'x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        auto p = Parametros("S", 4, "01/01/2024", "28/01/2024", c.atipicos, 1, 1);
        p.SetParam(c.key, c.value, "");
        EXPECT_THAT([&] { TVentaPromedioDiaria v(p); },
                    ThrowsMessage<platform::EConvertError>(StrEq(c.message)))
            << c.key;
    }
    auto p = Parametros("S", 4, "01/01/2024", "28/01/2024", false);
    p.SetParam("PERIODOS_ALTOS", "x", "");  // not read when nothing is dropped
    EXPECT_NO_THROW(TVentaPromedioDiaria v(p));
}

}  // namespace
}  // namespace orbisal::calc
