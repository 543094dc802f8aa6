// The browser's state as a page owns it, and nothing else of a page.
#pragma once

#include "tui/browser.h"

namespace tb {

using BrowserPage = BrowserState;

}  // namespace tb
