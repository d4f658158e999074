// The SDK header seen through C vtables: each object fills one vtable of the newest version of its
// interface, which also serves every older version (they are prefixes of it).
#pragma once

#ifndef CINTERFACE
#define CINTERFACE
#endif
#include <windows.h>

#include <WebView2.h>
