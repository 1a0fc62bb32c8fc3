#pragma once
// TLinkWatch: asks, twice a second, whether the link to the PBX is still
// there, so that a PBX that went away while nothing was exchanged is seen
// within a second, not at the next command. The question itself is the
// owner's (it knows whether a link is open and an operation runs); the
// watch only keeps the time and counts its polls.
#include <QObject>
#include <functional>

class QTimer;

namespace pbx {

class TLinkWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 500;

    // Polls `poll` every IntervalMs from now on, as long as the watch lives.
    TLinkWatch(QObject* parent, std::function<void()> poll);
    // The polls made so far (tests wait for a few to know the link was watched).
    int Polls() const { return Count; }

private:
    QTimer* Timer;
    std::function<void()> Poll;
    int Count = 0;
};

}  // namespace pbx
