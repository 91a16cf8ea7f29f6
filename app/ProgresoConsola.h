// A one-line progress display for a person watching a run on a terminal: the warehouse (k of
// n and its name), the share of its articles done and the time elapsed, on standard error,
// redrawn in place and cleared at the end. Attached only when standard error is a terminal,
// so that scheduled runs, the log and standard output stay exactly as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "log/SubjectObserverKav.h"

namespace orbisal::app {

class TProgresoConsola {
public:
    explicit TProgresoConsola(std::FILE* terminal);
    ~TProgresoConsola();  // clears the line
    TProgresoConsola(const TProgresoConsola&) = delete;
    TProgresoConsola& operator=(const TProgresoConsola&) = delete;

    // Observers of the manager (warehouses) and of the calculation (articles).
    log::IkavObserver* Almacenes() noexcept { return &almacenes_; }
    log::IkavObserver* Articulos() noexcept { return &articulos_; }
    // Clears the line; nothing is drawn afterwards.
    void Terminar() noexcept;

private:
    struct ObsAlmacenes final : log::IkavObserver {
        TProgresoConsola* p;
        void Update(const std::string& mensaje) override;
        void UpdateProgress(std::int32_t actual, std::int32_t total, std::int32_t) override;
    };
    struct ObsArticulos final : log::IkavObserver {
        TProgresoConsola* p;
        void Update(const std::string&) override {}
        void UpdateProgress(std::int32_t, std::int32_t, std::int32_t porcentaje) override;
    };
    void Dibujar(bool siempre);

    std::FILE* terminal_;
    ObsAlmacenes almacenes_;
    ObsArticulos articulos_;
    std::string nombre_;
    std::int32_t almacen_ = 0, total_ = 0, porcentaje_ = 0;
    std::chrono::steady_clock::time_point inicio_, dibujado_;
    bool activo_ = true, visible_ = false;
};

}  // namespace orbisal::app
