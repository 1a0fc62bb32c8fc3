#pragma once
// The one place where the core waits. A GUI installs a hook that keeps its
// window alive (pumps its event queue) while the core waits for the PBX; without
// a hook the waits simply block on the link's data event or sleep.
#include <cstdint>

namespace pbx {

class TWaitHook {
public:
    virtual ~TWaitHook() = default;
    // Called on the waiting thread before every wait step and between sleeps:
    // the GUI processes its pending events here. Must not block.
    virtual void ProcessEvents() = 0;
};

}  // namespace pbx
