// The subject and observer interfaces through which the calculation publishes its messages and
// progress, and the one subject implementation that every publisher reuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbisal::log {

class IkavObserver {
public:
    virtual void Update(const std::string& mensaje) = 0;
    virtual void UpdateProgress(std::int32_t actual, std::int32_t total,
                                std::int32_t porcentaje) = 0;

protected:
    ~IkavObserver() = default;  // observers are never freed through the interface
};

// An observer that holds messages back (a buffered file) and can be told to deliver them.
class IkavFlushable {
public:
    virtual void Flush() = 0;

protected:
    ~IkavFlushable() = default;
};

class IkavSubject {
public:
    virtual void Attach(IkavObserver* observer) = 0;
    virtual void Detach(IkavObserver* observer) = 0;
    virtual void Notify() = 0;

protected:
    ~IkavSubject() = default;
};

// Keeps borrowed observers in attachment order (duplicates allowed, null entries skipped) and
// sends them the current message or a progress report.
class TkavSubject : public IkavSubject {
public:
    void Attach(IkavObserver* observer) override;
    void Detach(IkavObserver* observer) override;
    void Notify() override;

    // Delivers what flushable observers hold; their failure is raised.
    void FlushObservers();

    std::int32_t ObserverCount() const noexcept {
        return static_cast<std::int32_t>(observers_.size());
    }

protected:
    ~TkavSubject() = default;
    void NotifyProgress(std::int32_t actual, std::int32_t total, std::int32_t porcentaje);
    // Replaces the current message and sends it.
    void Publish(std::string mensaje);

    std::string Mensaje;

private:
    std::vector<IkavObserver*> observers_;  // borrowed
};

}  // namespace orbisal::log
