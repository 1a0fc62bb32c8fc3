/*
 * Calls the owner's function from a repeating timer, which is a child of the watch and so ends
 * with it.
 */
#include "app/qt/link_watch.h"

#include <QTimer>

namespace pbx {

TLinkWatch::TLinkWatch(QObject* parent, std::function<void()> poll)
    : QObject(parent), Timer(new QTimer(this)), Poll(std::move(poll)) {
    setObjectName("LinkWatch");
    Timer->setInterval(IntervalMs);
    connect(Timer, &QTimer::timeout, this, [this] {
        ++Count;
        Poll();
    });
    Timer->start();
}

}  // namespace pbx
