/*
 * Turns an exception from a handler into a false result and a text. Attempt does the catching, and
 * Guarded adds the error box on top of it.
 */
#include "views/qt/guarded_call.h"

#include <exception>
#include <string>

#include "views/qt/message_boxes.h"

namespace pbx {

QString GuardedErrorText(std::string_view what, std::string_view reason) {
    return MessageText(std::string(what) + " failed: " + std::string(reason) +
                       "\r\rThe program goes on; your unsent edits are kept.");
}

bool Attempt(std::string& reason, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        // The text is copied because the exception object ends with this block. The reason is
        // written only on failure; after a success it holds whatever the caller put there.
        reason = e.what();
    } catch (...) {
        reason = "an error without a description";
    }
    return false;
}

bool Guarded(QWidget* parent, std::string_view what, const std::function<void()>& handler) {
    std::string reason;
    if (Attempt(reason, handler)) return true;
    ShowError(parent, GuardedErrorText(what, reason));
    return false;
}

}  // namespace pbx
