// The entry points of zarvopage.dll. Program and module are built by the
// same compiler from the same headers, so C++ interfaces cross as they are;
// memory crosses through the shared C runtime's heap. The module's log lines
// go to the program's log through the routine it is given.
#pragma once

#include "browser.h"
#include "core/log.h"
#include "page_limits.h"

extern "C" {
typedef void (*ZarvoPageAttachRoutine)(Zarvo::LogWriteRoutine trace, Zarvo::LogWriteRoutine error);
typedef Zarvo::IBrowser* (*ZarvoPageCreateRoutine)(Zarvo::IBrowserEvents* events, void* window,
                                                    const Zarvo::PageLimits* limits);
typedef int (*ZarvoPagePumpRoutine)();
// Copies the cookies for url into buffer (size characters with the terminator).
typedef void (*ZarvoPageCookiesRoutine)(const _char* url, _char* buffer, _dword size);
}
