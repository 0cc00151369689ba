// The Windows HID library's headers. mingw's hidsdi.h and hidpi.h declare C
// functions without an extern "C" guard; every source includes them through here.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
