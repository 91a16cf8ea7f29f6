// Subject bookkeeping and notification walks.
#include "log/SubjectObserverKav.h"

#include <algorithm>

namespace orbisal::log {

// Duplicates and null are not checked, so the same observer attached twice gets each message
// twice.
void TkavSubject::Attach(IkavObserver* observer) {
    observers_.push_back(observer);
}

// Only the first matching entry is removed, so an observer attached twice stays attached once.
void TkavSubject::Detach(IkavObserver* observer) {
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
}

void TkavSubject::Notify() {
    const std::size_t count = observers_.size();  // taken once, as the walk starts
    // The walk stops at the smaller of the starting count and the current size. Observers attached
    // during an Update are not reached in this walk, and a Detach during it cannot push the index
    // past the end.
    for (std::size_t i = 0; i < count && i < observers_.size(); ++i)
        if (IkavObserver* o = observers_[i]) o->Update(Mensaje);
}

void TkavSubject::NotifyProgress(std::int32_t actual, std::int32_t total, std::int32_t porcentaje) {
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count && i < observers_.size(); ++i)
        if (IkavObserver* o = observers_[i]) o->UpdateProgress(actual, total, porcentaje);
}

void TkavSubject::FlushObservers() {
    // Only observers that also derive from IkavFlushable are flushed. An exception from one stops
    // the walk and reaches the caller.
    for (IkavObserver* o : observers_)
        if (auto* flushable = dynamic_cast<IkavFlushable*>(o)) flushable->Flush();
}

void TkavSubject::Publish(std::string mensaje) {
    Mensaje = std::move(mensaje);
    Notify();
}

}  // namespace orbisal::log
