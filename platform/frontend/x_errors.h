// Xlib's errors that the window frontend lives through.
#pragma once

namespace tb {

// Installs, once and before SDL's video starts, an X error handler that lets a BadWindow on
// SendEvent pass: SDL wakes its event wait by sending a message to the program's own window,
// and at exit one may reach the window just destroyed. Xlib's default handler would end the
// program with status 1 for it. Every other error still goes to the handler there was before.
void ignoreSendEventToAGoneWindow();

}  // namespace tb
