/*
 * Swaps in an Xlib error handler that swallows one kind of error and hands the others to the
 * handler XSetErrorHandler returned, or ignores them when that was null.
 */
#include "platform/frontend/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace tb {

namespace {

XErrorHandler previousHandler = nullptr;

int filterErrors(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void ignoreSendEventToAGoneWindow() {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = XSetErrorHandler(&filterErrors); });
}

}  // namespace tb
