/*
 * Recorder writes each notification, prefixed with its name, into a vector shared by all recorders
 * in a test. This keeps the combined delivery order visible. Publisher exposes the subject's
 * Publish and NotifyProgress so that tests can call them. The tests check delivery order,
 * duplicate entries, null entries and detaching.
 */
#include "log/SubjectObserverKav.h"

#include <gtest/gtest.h>

namespace orbisal::log {
namespace {

struct Recorder final : IkavObserver {
    virtual ~Recorder() = default;
    void Update(const std::string& m) override { seen.push_back(name + ":" + m); }
    void UpdateProgress(std::int32_t a, std::int32_t t, std::int32_t p) override {
        seen.push_back(name + ":" + std::to_string(a) + "/" + std::to_string(t) + "=" +
                       std::to_string(p));
    }
    std::string name;
    // The reference points at a vector owned by the test body, which must outlive the recorder.
    std::vector<std::string>& seen;
    // Members are initialised in declaration order, name before seen; the initialiser list matches
    // that order.
    Recorder(std::string n, std::vector<std::string>& s) : name(std::move(n)), seen(s) {}
};

struct Publisher final : TkavSubject {
    void Say(const std::string& m) { Publish(m); }
    void Progress(std::int32_t a, std::int32_t t, std::int32_t p) { NotifyProgress(a, t, p); }
};

TEST(Subject, SendsToEveryEntryInAttachmentOrder) {
    std::vector<std::string> seen;
    Recorder a("a", seen), b("b", seen);
    Publisher s;
    s.Say("nadie");  // no observers: nothing happens
    s.Attach(&a);
    s.Attach(nullptr);  // an empty entry is skipped
    s.Attach(&b);
    // Attaching a second time adds a second entry, so a receives every notification twice.
    s.Attach(&a);
    s.Say("m1");
    s.Progress(1, 4, 25);
    // Each notification reaches all entries in attachment order before the next notification
    // starts.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:m1", "b:m1", "a:m1", "a:1/4=25", "b:1/4=25",
                                              "a:1/4=25"}));
}

TEST(Subject, DetachRemovesTheFirstOccurrenceOnly) {
    std::vector<std::string> seen;
    Recorder a("a", seen), b("b", seen), c("c", seen);
    Publisher s;
    s.Attach(&a);
    s.Attach(&b);
    s.Attach(&a);
    // Only the first entry for a is removed, leaving b then a.
    s.Detach(&a);
    s.Detach(&c);  // not attached: nothing happens
    s.Say("m");
    EXPECT_EQ(seen, (std::vector<std::string>{"b:m", "a:m"}));
    EXPECT_EQ(s.ObserverCount(), 2);
}

}  // namespace
}  // namespace orbisal::log
