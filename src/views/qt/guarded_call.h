#pragma once
// Every path from the event loop into the core (a click, a typed cell, a
// timer) runs through Guarded: an error the core raises ends that handler, not
// the program. An error box names what failed and says that the unsent edits
// are kept; the handler's own state is left as the core left it.
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace pbx {

// "Sending the keys failed: REASON\r\rThe program goes on; your unsent edits are kept."
QString GuardedErrorText(std::string_view what, std::string_view reason);

// Runs `handler`; an exception it raises is caught and its text kept in
// `reason`. True when it ran to the end. For handlers that must not open a
// box themselves (a model's setData runs inside the editor's commit).
bool Attempt(std::string& reason, const std::function<void()>& handler);

// Runs `handler`; an exception it raises is caught and shown in an error box
// (parent `parent`) naming `what` ("Sending the keys"). True when it ran to the end.
bool Guarded(QWidget* parent, std::string_view what, const std::function<void()>& handler);

}  // namespace pbx
